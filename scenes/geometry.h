// geometry.h - the helpers the scenes build their geometry with.
#pragma once

// Approximately 1 / sqrt(x) for x > 0.
float FastInverseSqrt(float x);

// Scales the three floats of v in place to the given length.
void SetVectorLength(float* v, float length);
