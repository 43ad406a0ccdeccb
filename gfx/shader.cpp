// shader.cpp - the optional GLSL program the scenes are drawn with: per-pixel
// lighting from the two fixed-function lights plus a reflection term, read
// from the texture on unit 0, added into the red channel.
//
// The fifteen entry points are fetched by name once the context is current.
// Some drivers hand out a pointer for any name, so the shading entry points
// count as missing unless the context reports OpenGL 2.0 or later. Any
// missing entry point or failed compile leaves the scenes on the
// fixed-function pipeline, silently.
#include "gfx/shader.h"

#include <cstddef>
#include <cstring>

ShaderEntryPointsRecord ShaderEntryPoints = {};
int32_t ShaderEnabled = 0;
uint32_t ReflectionProgram = 0;
int32_t ReflexLocation = -1;

// >> Shader text

// clang-format off
const char ReflectionShaderText[] =
    "varying vec3 norm,l0dir,hv[2];\n"
    "#vert\n"
    "void main(){norm=normalize(gl_NormalMatrix*gl_Normal);l0dir=normalize(vec3(gl_LightSource[0]."
    "position));hv[0]=normalize(gl_LightSource[0].halfVector.xyz);hv[1]=normalize(gl_LightSource[1]"
    ".halfVector.xyz);gl_Position=ftransform();}\n"
    "#frag\n"
    "uniform sampler2D env;uniform float reflex;void main(){vec3 np=normalize(vec3(gl_FragCoord));"
    "vec3 nn=normalize(norm);vec2 ec;float i,r,s;i=0.3*dot(nn,normalize(l0dir));if(i>0.0)s=0.5*pow("
    "max(dot(nn,normalize(hv[0])),0.0),64.0);else{i*=-0.5;s=0.3*pow(max(dot(nn,normalize(hv[1])),0.0"
    "),64.0);}i+=0.1;nn=abs(gl_NormalMatrix*(nn+np));nn/=max(max(nn.x,nn.y),nn.z);if(nn.z>0.999)ec="
    "vec2(nn);else ec=vec2(nn.x+nn.y,nn.z);r=i+s+reflex*texture2D(env,ec*8.0).r;i+=s;gl_FragColor=ve"
    "c4(r,i,i,1.0);}";
// clang-format on

namespace {

// >> Entry points

// One entry point: its name and where it is kept.
struct EntryPointSlot {
    const char* name; // the name it is fetched by
    size_t offset;    // its place in ShaderEntryPointsRecord
    bool shading;     // an OpenGL 2.0 shading call (needs a 2.0 context)
};

// The entry points in the order they are fetched.
// clang-format off
const EntryPointSlot EntryPointSlots[15] = {
    {"glCreateProgram",      offsetof(ShaderEntryPointsRecord, glCreateProgram),      true },
    {"glUseProgram",         offsetof(ShaderEntryPointsRecord, glUseProgram),         true },
    {"glUniform1f",          offsetof(ShaderEntryPointsRecord, glUniform1f),          true },
    {"glGetProgramInfoLog",  offsetof(ShaderEntryPointsRecord, glGetProgramInfoLog),  true },
    {"wglSwapIntervalEXT",   offsetof(ShaderEntryPointsRecord, wglSwapIntervalEXT),   false},
    {"glCreateShader",       offsetof(ShaderEntryPointsRecord, glCreateShader),       true },
    {"glGetProgramiv",       offsetof(ShaderEntryPointsRecord, glGetProgramiv),       true },
    {"glGetShaderInfoLog",   offsetof(ShaderEntryPointsRecord, glGetShaderInfoLog),   true },
    {"glGetUniformLocation", offsetof(ShaderEntryPointsRecord, glGetUniformLocation), true },
    {"glGetAttribLocation",  offsetof(ShaderEntryPointsRecord, glGetAttribLocation),  true },
    {"glLinkProgram",        offsetof(ShaderEntryPointsRecord, glLinkProgram),        true },
    {"glShaderSource",       offsetof(ShaderEntryPointsRecord, glShaderSource),       true },
    {"glGetShaderiv",        offsetof(ShaderEntryPointsRecord, glGetShaderiv),        true },
    {"glAttachShader",       offsetof(ShaderEntryPointsRecord, glAttachShader),       true },
    {"glCompileShader",      offsetof(ShaderEntryPointsRecord, glCompileShader),      true },
};
// clang-format on

// Reads the leading decimal number of text into *value.
void ReadNumber(const char* text, int* value) {
    *value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (*value < 100000) *value = *value * 10 + (*text - '0');
}

// True when the current context reports OpenGL 2.0 or later.
bool ContextOffersShading() {
    const char* version = (const char*)glGetString(GL_VERSION);
    if (!version) return false;
    while (*version && !(*version >= '0' && *version <= '9')) ++version;
    int major = 0;
    ReadNumber(version, &major);
    return major >= 2;
}

// >> Splitting the shader text

// The first character after the marker word at marker ("#vert", "#frag"):
// everything above the space character is skipped.
const char* SkipMarkerWord(const char* marker) {
    const char* p = marker + 1;
    while ((signed char)*p > ' ') ++p;
    return p;
}

} // namespace

// >> Interface

// Fetches the entry points in order and stops at the first missing one;
// the swap-interval control is fetched in every case.
const char* LoadShaderEntryPoints() {
    ShaderEntryPoints = {};
    bool shading = ContextOffersShading();
    const char* missing = nullptr;
    for (const EntryPointSlot& slot : EntryPointSlots) {
        bool isSwap = !slot.shading;
        if (missing && !isSwap) continue;
        void* address = (slot.shading && !shading) ? nullptr : GetGLProcAddress(slot.name);
        std::memcpy((char*)&ShaderEntryPoints + slot.offset, &address, sizeof address);
        if (!address && !missing) missing = slot.name;
    }
    return missing;
}

// Compiles one shader from its pieces; 0 unless the compile status is 1.
uint32_t CompileShaderSection(uint32_t type, int32_t count, const char* const* strings,
                              const int32_t* lengths) {
    const ShaderEntryPointsRecord& gl = ShaderEntryPoints;
    if (!gl.glCreateShader || !gl.glShaderSource || !gl.glCompileShader || !gl.glGetShaderiv)
        return 0;
    GLuint shader = gl.glCreateShader(type);
    if (shader == 0) return 0;
    gl.glShaderSource(shader, count, strings, lengths);
    gl.glCompileShader(shader);
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE ? shader : 0;
}

// Splits the text, compiles both stages, links and binds the program.
uint32_t BuildShaderProgram(const char* text) {
    const ShaderEntryPointsRecord& gl = ShaderEntryPoints;
    if (!text) return 0;
    const char* vertexMarker = std::strstr(text, "#vert");
    const char* fragmentMarker = std::strstr(text, "#frag");
    if (!fragmentMarker) fragmentMarker = std::strstr(text, "#pix");
    if (!vertexMarker || !fragmentMarker || vertexMarker > fragmentMarker) return 0;

    const char* strings[2];
    int32_t lengths[2];
    int32_t count = 0;
    if (vertexMarker != text) {
        strings[0] = text;
        lengths[0] = (int32_t)(vertexMarker - text);
        count = 1;
    }
    // A marker word running into the next marker leaves an empty stage.
    const char* vertex = SkipMarkerWord(vertexMarker);
    if (vertex > fragmentMarker) vertex = fragmentMarker;
    const char* fragment = SkipMarkerWord(fragmentMarker);

    strings[count] = vertex;
    lengths[count] = (int32_t)(fragmentMarker - vertex);
    GLuint vertexShader = CompileShaderSection(GL_VERTEX_SHADER, count + 1, strings, lengths);
    strings[count] = fragment;
    lengths[count] = (int32_t)std::strlen(fragment);
    GLuint fragmentShader = CompileShaderSection(GL_FRAGMENT_SHADER, count + 1, strings, lengths);
    if (vertexShader == 0 || fragmentShader == 0) return 0;

    if (!gl.glCreateProgram || !gl.glAttachShader || !gl.glLinkProgram || !gl.glGetProgramiv ||
        !gl.glUseProgram)
        return 0;
    GLuint program = gl.glCreateProgram();
    if (program == 0) return 0;
    gl.glAttachShader(program, vertexShader);
    gl.glAttachShader(program, fragmentShader);
    gl.glLinkProgram(program);
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) return 0;
    gl.glUseProgram(program);
    return program;
}

// Builds the reflection program from its built-in text.
uint32_t BuildReflectionProgram() {
    return BuildShaderProgram(ReflectionShaderText);
}
