// The reflection shader: its text, how the text is split into the two stages,
// the compile, link and bind sequence and its failures, and the fetching of
// the entry points, over a modelled driver that records what it is asked.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/shader.h"
#include "harness/gl_recorder.h"

namespace {

// >> A modelled shading driver

// One glShaderSource call.
struct SourceRecord {
    GLuint shader;                   // shader it was given to
    GLenum type;                     // that shader's type
    std::vector<std::string> pieces; // the pieces at their explicit lengths
};

// What the modelled driver does and has been asked.
struct ShaderDriverModel {
    GLint vertexStatus = GL_TRUE;      // compile status of vertex shaders
    GLint fragmentStatus = GL_TRUE;    // compile status of fragment shaders
    GLint linkStatus = GL_TRUE;        // link status
    bool createShaderFails = false;    // glCreateShader gives 0
    bool createProgramFails = false;   // glCreateProgram gives 0
    GLuint nextName = 10;              // names handed out
    std::vector<GLenum> shaderTypes;   // type of each created shader, by name - 10
    std::vector<SourceRecord> sources; // every glShaderSource
    std::vector<std::string> calls;    // every call in order
    std::set<std::string> missing;     // names GetGLProcAddress does not deliver
    std::vector<std::string> fetched;  // names GetGLProcAddress was asked for
} Driver;

// The type a shader name was created with; 0 for a program or unknown name.
GLenum TypeOf(GLuint shader) {
    return shader >= 10 && shader - 10 < Driver.shaderTypes.size() ? Driver.shaderTypes[shader - 10]
                                                                   : 0;
}

// Hands out a program name unless told to fail.
GLuint APIENTRY FakeCreateProgram() {
    Driver.calls.push_back("glCreateProgram");
    if (Driver.createProgramFails) return 0;
    Driver.shaderTypes.push_back(0);
    return Driver.nextName++;
}
// Records the program bound.
void APIENTRY FakeUseProgram(GLuint program) {
    Driver.calls.push_back("glUseProgram " + std::to_string(program));
}
// Records a uniform set.
void APIENTRY FakeUniform1f(GLint, GLfloat) {
    Driver.calls.push_back("glUniform1f");
}
// Records a log read (the build reads none).
void APIENTRY FakeGetProgramInfoLog(GLuint, GLsizei, GLsizei*, GLchar*) {
    Driver.calls.push_back("glGetProgramInfoLog");
}
// Accepts any swap interval.
int FakeSwapInterval(int) {
    return 1;
}
// Hands out a shader name of the type unless told to fail.
GLuint APIENTRY FakeCreateShader(GLenum type) {
    Driver.calls.push_back(type == GL_VERTEX_SHADER ? "glCreateShader vertex"
                                                    : "glCreateShader fragment");
    if (Driver.createShaderFails) return 0;
    Driver.shaderTypes.push_back(type);
    return Driver.nextName++;
}
// Gives the modelled link status.
void APIENTRY FakeGetProgramiv(GLuint, GLenum pname, GLint* value) {
    Driver.calls.push_back("glGetProgramiv");
    *value = pname == GL_LINK_STATUS ? Driver.linkStatus : 0;
}
// Records a log read (the build reads none).
void APIENTRY FakeGetShaderInfoLog(GLuint, GLsizei, GLsizei*, GLchar*) {
    Driver.calls.push_back("glGetShaderInfoLog");
}
// Any uniform is at location 3.
GLint APIENTRY FakeGetUniformLocation(GLuint, const GLchar*) {
    return 3;
}
// Any attribute is at location 4.
GLint APIENTRY FakeGetAttribLocation(GLuint, const GLchar*) {
    return 4;
}
// Records the link.
void APIENTRY FakeLinkProgram(GLuint) {
    Driver.calls.push_back("glLinkProgram");
}
// Keeps the pieces at their explicit lengths.
void APIENTRY FakeShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                               const GLint* lengths) {
    Driver.calls.push_back("glShaderSource");
    SourceRecord record{shader, TypeOf(shader), {}};
    for (GLsizei i = 0; i < count; ++i) {
        EXPECT_GE(lengths[i], 0) << "every piece has an explicit length";
        record.pieces.emplace_back(strings[i], lengths[i] < 0 ? 0 : lengths[i]);
    }
    Driver.sources.push_back(record);
}
// Gives the modelled compile status of the shader's type.
void APIENTRY FakeGetShaderiv(GLuint shader, GLenum pname, GLint* value) {
    Driver.calls.push_back("glGetShaderiv");
    *value = 0;
    if (pname == GL_COMPILE_STATUS)
        *value = TypeOf(shader) == GL_VERTEX_SHADER ? Driver.vertexStatus : Driver.fragmentStatus;
}
// Records the shader attached.
void APIENTRY FakeAttachShader(GLuint, GLuint shader) {
    Driver.calls.push_back("glAttachShader " + std::to_string(shader));
}
// Records the compile.
void APIENTRY FakeCompileShader(GLuint) {
    Driver.calls.push_back("glCompileShader");
}

// The modelled driver's entry points by name.
struct NamedEntryPoint {
    const char* name;
    void* address;
};
const NamedEntryPoint DriverEntryPoints[] = {
    {"glCreateProgram", (void*)&FakeCreateProgram},
    {"glUseProgram", (void*)&FakeUseProgram},
    {"glUniform1f", (void*)&FakeUniform1f},
    {"glGetProgramInfoLog", (void*)&FakeGetProgramInfoLog},
    {"wglSwapIntervalEXT", (void*)&FakeSwapInterval},
    {"glCreateShader", (void*)&FakeCreateShader},
    {"glGetProgramiv", (void*)&FakeGetProgramiv},
    {"glGetShaderInfoLog", (void*)&FakeGetShaderInfoLog},
    {"glGetUniformLocation", (void*)&FakeGetUniformLocation},
    {"glGetAttribLocation", (void*)&FakeGetAttribLocation},
    {"glLinkProgram", (void*)&FakeLinkProgram},
    {"glShaderSource", (void*)&FakeShaderSource},
    {"glGetShaderiv", (void*)&FakeGetShaderiv},
    {"glAttachShader", (void*)&FakeAttachShader},
    {"glCompileShader", (void*)&FakeCompileShader},
};

// A fresh driver with every entry point on offer and a 2.1 context.
void ResetDriver() {
    Driver = ShaderDriverModel{};
    ResetGl();
    ShaderEntryPoints = {};
}

// Loads the entry points and expects all to be there.
void LoadAll() {
    ASSERT_EQ(LoadShaderEntryPoints(), nullptr);
    Driver.fetched.clear();
}

} // namespace

// The driver's lookup by name, as the window backend gives it: like Mesa it
// hands out a pointer for any name it does not know.
void* GetGLProcAddress(const char* name) {
    Driver.fetched.push_back(name);
    if (Driver.missing.count(name)) return nullptr;
    for (const NamedEntryPoint& entry : DriverEntryPoints)
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    static char anything;
    return &anything;
}

namespace {

// >> The shader text

TEST(ReflectionShaderText, LinesAndLength) {
    std::string text = ReflectionShaderText;
    EXPECT_EQ(text.size(), 760u);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "varying vec3 norm,l0dir,hv[2];");
    EXPECT_EQ(lines[1], "#vert");
    EXPECT_EQ(lines[3], "#frag");
    EXPECT_EQ(lines[2].substr(0, 12), "void main(){");
    EXPECT_EQ(lines[4].substr(0, 22), "uniform sampler2D env;");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 30), "gl_FragColor=vec4(r,i,i,1.0);}");
    EXPECT_NE(text.back(), '\n');
}

TEST(ReflectionProgram, SplitsTheTextIntoSharedVertexAndFragmentPieces) {
    ResetDriver();
    LoadAll();
    uint32_t program = BuildReflectionProgram();
    EXPECT_NE(program, 0u);
    ASSERT_EQ(Driver.sources.size(), 2u);
    const SourceRecord& vertex = Driver.sources[0];
    const SourceRecord& fragment = Driver.sources[1];
    EXPECT_EQ(vertex.type, (GLenum)GL_VERTEX_SHADER);
    EXPECT_EQ(fragment.type, (GLenum)GL_FRAGMENT_SHADER);
    ASSERT_EQ(vertex.pieces.size(), 2u);
    ASSERT_EQ(fragment.pieces.size(), 2u);
    EXPECT_EQ(vertex.pieces[0], "varying vec3 norm,l0dir,hv[2];\n");
    EXPECT_EQ(fragment.pieces[0], vertex.pieces[0]);
    EXPECT_EQ(vertex.pieces[0].size(), 31u);
    EXPECT_EQ(vertex.pieces[1].size(), 232u);
    EXPECT_EQ(fragment.pieces[1].size(), 487u);
    EXPECT_EQ(vertex.pieces[1].substr(0, 13), "\nvoid main(){");
    EXPECT_EQ(vertex.pieces[1].back(), '\n');
    EXPECT_EQ(fragment.pieces[1].substr(0, 23), "\nuniform sampler2D env;");
    EXPECT_EQ(fragment.pieces[1].back(), '}');
}

// The whole sequence on success, and nothing deleted or logged.
TEST(ReflectionProgram, CompilesLinksAndBinds) {
    ResetDriver();
    LoadAll();
    uint32_t program = BuildReflectionProgram();
    ASSERT_EQ(program, 12u); // after the two shaders 10 and 11
    const std::vector<std::string> expected = {
        "glCreateShader vertex",   "glShaderSource",    "glCompileShader",   "glGetShaderiv",
        "glCreateShader fragment", "glShaderSource",    "glCompileShader",   "glGetShaderiv",
        "glCreateProgram",         "glAttachShader 10", "glAttachShader 11", "glLinkProgram",
        "glGetProgramiv",          "glUseProgram 12",
    };
    EXPECT_EQ(Driver.calls, expected);
}

TEST(ReflectionProgram, Failures) {
    struct Case {
        const char* what;
        GLint vertexStatus, fragmentStatus, linkStatus;
        bool createShaderFails, createProgramFails;
        bool fragmentCompiled; // the fragment stage is compiled all the same
    };
    const Case cases[] = {
        {"vertex stage fails", GL_FALSE, GL_TRUE, GL_TRUE, false, false, true},
        {"fragment stage fails", GL_TRUE, GL_FALSE, GL_TRUE, false, false, true},
        {"status other than 1", 2, GL_TRUE, GL_TRUE, false, false, true},
        {"no shader objects", GL_TRUE, GL_TRUE, GL_TRUE, true, false, true},
        {"no program object", GL_TRUE, GL_TRUE, GL_TRUE, false, true, true},
        {"link fails", GL_TRUE, GL_TRUE, GL_FALSE, false, false, true},
        {"link status other than 1", GL_TRUE, GL_TRUE, 2, false, false, true},
    };
    for (const Case& c : cases) {
        ResetDriver();
        LoadAll();
        Driver.vertexStatus = c.vertexStatus;
        Driver.fragmentStatus = c.fragmentStatus;
        Driver.linkStatus = c.linkStatus;
        Driver.createShaderFails = c.createShaderFails;
        Driver.createProgramFails = c.createProgramFails;
        EXPECT_EQ(BuildReflectionProgram(), 0u) << c.what;
        bool fragmentAsked = false, bound = false;
        for (const std::string& call : Driver.calls) {
            fragmentAsked = fragmentAsked || call == "glCreateShader fragment";
            bound = bound || call.rfind("glUseProgram", 0) == 0;
        }
        EXPECT_EQ(fragmentAsked, c.fragmentCompiled) << c.what;
        EXPECT_FALSE(bound) << c.what << ": a failed program is not bound";
    }
}

// How texts other than the built-in one are split.
TEST(ShaderProgramText, Markers) {
    struct Case {
        const char* what;
        const char* text;
        bool builds;
        std::vector<std::string> vertex, fragment; // pieces given to each stage
    };
    const Case cases[] = {
        {"no shared prefix", "#vert\nV;\n#frag\nF;", true, {"\nV;\n"}, {"\nF;"}},
        {"#pix for #frag", "S;\n#vert\nV;\n#pix\nF;", true, {"S;\n", "\nV;\n"}, {"S;\n", "\nF;"}},
        {"#frag wins over #pix", "#vert V #pix P #frag F", true, {" V #pix P "}, {" F"}},
        {"marker words end at any blank", "#vertex\tV #fragment F", true, {"\tV "}, {" F"}},
        {"marker running into the next", "#vert#frag F", true, {""}, {" F"}},
        {"no #vert", "S;\n#frag\nF;", false, {}, {}},
        {"no #frag or #pix", "#vert\nV;\n", false, {}, {}},
        {"#frag before #vert", "#frag\nF;\n#vert\nV;", false, {}, {}},
        {"empty text", "", false, {}, {}},
    };
    for (const Case& c : cases) {
        ResetDriver();
        LoadAll();
        uint32_t program = BuildShaderProgram(c.text);
        EXPECT_EQ(program != 0, c.builds) << c.what;
        if (!c.builds) {
            EXPECT_TRUE(Driver.sources.empty()) << c.what << ": nothing compiled";
            continue;
        }
        ASSERT_EQ(Driver.sources.size(), 2u) << c.what;
        EXPECT_EQ(Driver.sources[0].pieces, c.vertex) << c.what;
        EXPECT_EQ(Driver.sources[1].pieces, c.fragment) << c.what;
    }
    ResetDriver();
    EXPECT_EQ(BuildShaderProgram(nullptr), 0u);
}

// Without the entry points nothing is called and nothing builds.
TEST(ShaderProgramText, WithoutEntryPoints) {
    ResetDriver();
    EXPECT_EQ(BuildReflectionProgram(), 0u);
    const char* piece = "x";
    int32_t length = 1;
    EXPECT_EQ(CompileShaderSection(GL_VERTEX_SHADER, 1, &piece, &length), 0u);
    EXPECT_TRUE(Driver.calls.empty());
}

// >> Entry points

TEST(ShaderEntryPoints, FetchOrderAndMissingNames) {
    const char* order[15] = {
        "glCreateProgram",      "glUseProgram",        "glUniform1f",     "glGetProgramInfoLog",
        "wglSwapIntervalEXT",   "glCreateShader",      "glGetProgramiv",  "glGetShaderInfoLog",
        "glGetUniformLocation", "glGetAttribLocation", "glLinkProgram",   "glShaderSource",
        "glGetShaderiv",        "glAttachShader",      "glCompileShader",
    };
    struct Case {
        const char* what;
        const char* version;     // the context's GL_VERSION
        const char* missingName; // the one name the driver does not deliver
        const char* result;      // what LoadShaderEntryPoints returns
        int found;               // entry points set, counted in fetch order
        bool swapInterval;       // wglSwapIntervalEXT is set
    };
    const Case cases[] = {
        {"all there", "2.1 Mesa 22.3.6", nullptr, nullptr, 15, true},
        {"a recent context", "4.5 (Compatibility Profile) Mesa 22.3.6", nullptr, nullptr, 15, true},
        {"double-digit version", "10.0", nullptr, nullptr, 15, true},
        {"an OpenGL 1.4 context", "1.4 Mesa 22.3.6", nullptr, "glCreateProgram", 0, true},
        {"no version string", nullptr, nullptr, "glCreateProgram", 0, true},
        {"third missing", "2.1", "glUniform1f", "glUniform1f", 2, true},
        {"swap interval missing", "2.1", "wglSwapIntervalEXT", "wglSwapIntervalEXT", 4, false},
        {"first after the swap interval", "2.1", "glCreateShader", "glCreateShader", 5, true},
        {"the last one", "2.1", "glCompileShader", "glCompileShader", 14, true},
    };
    for (const Case& c : cases) {
        ResetDriver();
        GlDriver.version = c.version;
        if (c.missingName) Driver.missing.insert(c.missingName);
        ShaderEntryPoints.glUseProgram = (PFNGLUSEPROGRAMPROC)&FakeUseProgram; // stale value
        const char* result = LoadShaderEntryPoints();
        if (c.result) {
            ASSERT_NE(result, nullptr) << c.what;
            EXPECT_STREQ(result, c.result) << c.what;
        } else {
            EXPECT_EQ(result, nullptr) << c.what;
        }
        // The names were asked for in fetch order, the swap interval always.
        int last = -1, swapAsked = 0;
        for (const std::string& name : Driver.fetched) {
            int index = 0;
            while (index < 15 && name != order[index]) ++index;
            EXPECT_GT(index, last) << c.what << " " << name;
            last = index;
            swapAsked += name == "wglSwapIntervalEXT";
        }
        EXPECT_EQ(swapAsked, 1) << c.what;
        // The entry points before the missing one are set, the swap interval
        // whenever found, nothing else.
        void* slots[15];
        static_assert(sizeof(ShaderEntryPoints) == sizeof slots);
        std::memcpy(slots, &ShaderEntryPoints, sizeof slots);
        for (int i = 0; i < 15; ++i) {
            bool expected = i < c.found || (i == 4 && c.swapInterval);
            EXPECT_EQ(slots[i] != nullptr, expected) << c.what << " " << order[i];
        }
        EXPECT_EQ((void*)ShaderEntryPoints.wglSwapIntervalEXT,
                  c.swapInterval ? (void*)&FakeSwapInterval : nullptr)
            << c.what;
    }
}

} // namespace
