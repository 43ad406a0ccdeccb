// pack_frame_image_test.cpp - the build-time packer of the player picture:
// a good image round-trips through the coded arrays it writes; every kind of
// bad image is refused with a message and a non-zero status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder for the test's files.
fs::path Scratch() {
    fs::path dir = fs::path(TEST_BINARY_DIR) / "pack_frame_image_scratch";
    fs::create_directories(dir);
    return dir;
}

// A PAM file: the header text, then the pixel bytes.
std::string Pam(const std::string& header, const std::vector<uint8_t>& pixels) {
    return header + std::string(pixels.begin(), pixels.end());
}

// The header of a good picture.
const std::string GoodHeader =
    "P7\nWIDTH 500\nHEIGHT 500\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";

// A picture with a pattern in both channels that crosses rows.
std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> pixels(500 * 500 * 2);
    for (size_t i = 0; i < 500 * 500; i++) {
        pixels[i * 2] = (uint8_t)(i * 7 + i / 500);
        pixels[i * 2 + 1] = (uint8_t)(255 - i % 251);
    }
    return pixels;
}

// What a run of the tool gave: its status and what it printed.
struct PackResult {
    int status;         // exit status
    std::string output; // stdout and stderr
};

// Writes the input (unless it is absent) and runs the tool on it.
PackResult Pack(const std::string* content, const fs::path& out) {
    fs::path in = Scratch() / "in.pam";
    fs::remove(in);
    if (content) std::ofstream(in, std::ios::binary) << *content;
    fs::path log = Scratch() / "log.txt";
    std::string command = std::string(TEST_BINARY_DIR) + "/pack_frame_image '" + in.string() +
                          "' '" + out.string() + "' > '" + log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// The numbers of one array in the generated source.
std::vector<int> ArrayValues(const std::string& source, const std::string& name) {
    size_t at = source.find(name);
    size_t open = source.find('{', at);
    size_t close = source.find('}', open);
    std::vector<int> values;
    std::stringstream list(source.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(list, item, ','))
        if (item.find_first_of("0123456789") != std::string::npos)
            values.push_back(std::stoi(item));
    return values;
}

// The arrays hold running differences that sum back to the picture.
TEST(PackFrameImage, GoodPictureRoundTrips) {
    std::vector<uint8_t> pixels = Pattern();
    std::string content = Pam(GoodHeader, pixels);
    fs::path out = Scratch() / "out.cpp";
    PackResult run = Pack(&content, out);
    ASSERT_EQ(run.status, 0) << run.output;
    std::stringstream source;
    source << std::ifstream(out).rdbuf();
    const char* names[2] = {"FrameImageLuminance", "FrameImageAlpha"};
    for (int channel = 0; channel < 2; channel++) {
        SCOPED_TRACE(names[channel]);
        std::vector<int> coded = ArrayValues(source.str(), names[channel]);
        ASSERT_EQ(coded.size(), 250000u);
        uint8_t sum = 0;
        int wrong = 0;
        for (size_t i = 0; i < coded.size(); i++) {
            if (coded[i] < 0 || coded[i] > 255) wrong++;
            sum = (uint8_t)(sum + coded[i]);
            if (sum != pixels[i * 2 + (size_t)channel]) wrong++;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Each kind of unusable input stops the build with its own message.
TEST(PackFrameImage, RefusesBadPictures) {
    std::vector<uint8_t> pixels = Pattern();
    std::vector<uint8_t> shortPixels(pixels.begin(), pixels.end() - 1);
    std::vector<uint8_t> longPixels = pixels;
    longPixels.push_back(0);
    const std::string rgbHeader =
        "P7\nWIDTH 500\nHEIGHT 500\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const std::string narrowHeader =
        "P7\nWIDTH 499\nHEIGHT 500\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    const std::string deepHeader =
        "P7\nWIDTH 500\nHEIGHT 500\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    const std::string badNumber =
        "P7\nWIDTH five\nHEIGHT 500\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    const struct {
        const char* what;
        bool present;
        std::string content;
        const char* message;
    } cases[] = {
        {"missing file", false, "", "cannot be read"},
        {"empty file", true, "", "not a PAM"},
        {"another format", true, Pam("P6\n500 500\n255\n", pixels), "not a PAM"},
        {"header without its end", true, "P7\nWIDTH 500\nHEIGHT 500\n", "not a PAM"},
        {"a width that is no number", true, Pam(badNumber, pixels), "not a PAM"},
        {"wrong size", true, Pam(narrowHeader, pixels), "500 x 500"},
        {"colour picture", true, Pam(rgbHeader, pixels), "GRAYSCALE_ALPHA"},
        {"16-bit samples", true, Pam(deepHeader, pixels), "GRAYSCALE_ALPHA"},
        {"pixels missing", true, Pam(GoodHeader, shortPixels), "not exactly"},
        {"pixels left over", true, Pam(GoodHeader, longPixels), "not exactly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackResult run = Pack(c.present ? &c.content : nullptr, Scratch() / "bad.cpp");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // An output that cannot be created is reported too.
    std::string content = Pam(GoodHeader, pixels);
    PackResult run = Pack(&content, Scratch() / "no such folder" / "out.cpp");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot be written"), std::string::npos) << run.output;
}

} // namespace
