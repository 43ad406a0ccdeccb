// resources_test.cpp - the papers of musicdisc.exe (and of mp3decode.exe: its
// version record and icon), read from the built programs under Wine as
// Windows itself reads them: the version record that
// Explorer's Details and Task Manager show (GetFileVersionInfoA,
// VerQueryValueA), the icon group with an image at every size Windows uses,
// and the application manifest, which Windows must be able to turn into an
// activation context.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assets/icon.h"
#include "tools/assets/icon_drawing.h"
#include "version.h"

namespace {

// The program under test, beside this test in the build directory.
const std::string ProgramPath = std::string(TEST_BINARY_DIR) + "/musicdisc.exe";

// >> Version record

// A program's whole version record; empty when it has none.
std::vector<char> VersionRecord(const std::string& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> record(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, record.data())) record.clear();
    return record;
}

// One text of the record's US English, Windows ANSI table; "" when missing.
std::string VersionText(std::vector<char>& record, const char* name) {
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(record.data(), path.c_str(), (void**)&text, &length) || !text) return "";
    return std::string(text, strnlen(text, length));
}

TEST(ProgramPapers, VersionRecordNamesTheProductAndItsVersion) {
    struct {
        const char* file;        // beside this test
        const char* description; // its FileDescription
    } programs[] = {
        {"musicdisc.exe", "Music Disc - [velmar_038] jx :: droneclerk mix"},
        {"mp3decode.exe", "Music Disc - the disc's MP3 decoder as a command"},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.file);
        std::string path = std::string(TEST_BINARY_DIR) + "/" + program.file;
        std::vector<char> record = VersionRecord(path);
        ASSERT_FALSE(record.empty()) << path << " has no version record";
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(record.data(), "\\", (void**)&fixed, &length));
        ASSERT_EQ(length, sizeof *fixed);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        const DWORD high = (DWORD)MUSICDISC_VERSION_MAJOR << 16 | MUSICDISC_VERSION_MINOR;
        const DWORD low = (DWORD)MUSICDISC_VERSION_PATCH << 16;
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_APP);
        EXPECT_EQ(VersionText(record, "ProductName"), "Music Disc");
        EXPECT_EQ(VersionText(record, "FileDescription"), program.description);
        EXPECT_EQ(VersionText(record, "FileVersion"), MUSICDISC_VERSION_TEXT);
        EXPECT_EQ(VersionText(record, "ProductVersion"), MUSICDISC_VERSION_TEXT);
        EXPECT_EQ(VersionText(record, "OriginalFilename"), program.file);
        EXPECT_EQ(VersionText(record, "LegalCopyright").rfind("Copyright (C) ", 0), 0u)
            << VersionText(record, "LegalCopyright");
    }
}

// mp3decode.exe shows the disc's icon in Explorer: the same icon group.
TEST(ProgramPapers, DecoderCarriesTheDiscsIcon) {
    std::string path = std::string(TEST_BINARY_DIR) + "/mp3decode.exe";
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot open " << path;
    EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(ICON_RESOURCE_ID), (LPCSTR)RT_GROUP_ICON),
              nullptr);
    FreeLibrary(module);
}

// >> Resources

// The program loaded as a file of resources, and its resources read.
class ProgramResources : public ::testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryExA(ProgramPath.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "cannot open " << ProgramPath;
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    // The bytes of one resource; empty when there is none.
    std::vector<uint8_t> Resource(LPCSTR type, int id) {
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const uint8_t* bytes = (const uint8_t*)LockResource(loaded);
        DWORD size = SizeofResource(module, found);
        return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }
    HMODULE module = nullptr;
};

// A little-endian value of the given byte count.
uint32_t Read(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; i++) value |= (uint32_t)bytes[at + i] << (8 * i);
    return value;
}

// The share of the image's area the icon covers (alpha summed) and its
// alpha-weighted mean red.
struct Coverage {
    double opaque; // 0..1
    double red;    // 0..255
};

TEST_F(ProgramResources, IconHasAnImageAtEverySizeWindowsUses) {
    std::vector<uint8_t> group = Resource(RT_GROUP_ICON, ICON_RESOURCE_ID);
    ASSERT_GE(group.size(), 6u) << "no icon group 0x1337";
    ASSERT_EQ(Read(group, 2, 2), 1u); // an icon, not a cursor
    size_t count = Read(group, 4, 2);
    ASSERT_EQ(group.size(), 6 + 14 * count);

    // The icon itself, at 32 x 32: what every image must show at its size.
    static uint8_t rgba[ICON_SIZE * ICON_SIZE * 4];
    BuildIconPixels(rgba);
    Coverage icon = {0, 0};
    for (int i = 0; i < ICON_SIZE * ICON_SIZE; i++) {
        icon.opaque += rgba[i * 4 + 3] / 255.0;
        icon.red += rgba[i * 4 + 3] / 255.0 * rgba[i * 4];
    }
    icon.red /= icon.opaque;
    icon.opaque /= ICON_SIZE * ICON_SIZE;

    std::set<int> sizes;
    for (size_t i = 0; i < count; i++) {
        size_t entry = 6 + 14 * i;
        int width = group[entry] == 0 ? 256 : group[entry];
        int height = group[entry + 1] == 0 ? 256 : group[entry + 1];
        int bits = (int)Read(group, entry + 6, 2);
        int id = (int)Read(group, entry + 12, 2);
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        EXPECT_EQ(width, height);
        EXPECT_EQ(bits, 32);
        sizes.insert(width);

        std::vector<uint8_t> image = Resource(RT_ICON, id);
        ASSERT_GE(image.size(), 40u + (size_t)width * width * 4);
        EXPECT_EQ((int)Read(image, 4, 4), width);
        EXPECT_EQ((int)Read(image, 8, 4), 2 * width); // colour and mask rows
        EXPECT_EQ((int)Read(image, 14, 2), 32);
        // Windows makes an icon of it at its own size.
        HICON made = CreateIconFromResourceEx(image.data(), (DWORD)image.size(), TRUE, 0x00030000,
                                              width, width, 0);
        EXPECT_NE(made, nullptr);
        if (made) DestroyIcon(made);

        // It shows the icon: as much of the area covered, in the same red.
        Coverage seen = {0, 0};
        for (int p = 0; p < width * width; p++) {
            const uint8_t* bgra = image.data() + 40 + p * 4;
            seen.opaque += bgra[3] / 255.0;
            seen.red += bgra[3] / 255.0 * bgra[2];
        }
        seen.red /= seen.opaque;
        seen.opaque /= width * width;
        // (A size drawn above the icon's fills the round edge that the
        // icon's pixels step around: its disc covers 3 % more of the square.)
        EXPECT_NEAR(seen.opaque, icon.opaque, width > ICON_SIZE ? 0.04 : 0.01);
        EXPECT_NEAR(seen.red, icon.red, 2.0);
        // 32 is the icon itself, and a larger size is the icon drawn at that
        // size, pixel for pixel (not the small icon's pixels blown up).
        if (width >= ICON_SIZE) {
            std::vector<uint8_t> drawn((size_t)width * width * 4);
            DrawIcon(width, drawn.data());
            int differing = 0;
            for (int y = 0; y < width; y++) {
                for (int x = 0; x < width; x++) {
                    // Rows are stored from the bottom.
                    const uint8_t* bgra = image.data() + 40 + ((width - 1 - y) * width + x) * 4;
                    const uint8_t* want = drawn.data() + ((size_t)y * width + x) * 4;
                    if (bgra[3] != want[3] ||
                        (want[3] != 0 &&
                         (bgra[2] != want[0] || bgra[1] != want[1] || bgra[0] != want[2])))
                        differing++;
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 256}));
}

TEST_F(ProgramResources, ManifestDeclaresWindowsVersionsAndCommonControls6) {
    std::vector<uint8_t> bytes = Resource(RT_MANIFEST, 1);
    ASSERT_FALSE(bytes.empty()) << "no manifest (RT_MANIFEST 1)";
    std::string manifest(bytes.begin(), bytes.end());
    for (const char* part : {
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
             "level=\"asInvoker\"",
             "version=\"" MUSICDISC_VERSION_TEXT ".0\"",
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    // Windows scales the fixed-pixel window itself on a high-DPI screen.
    EXPECT_EQ(manifest.find("dpiAwareness"), std::string::npos);
    EXPECT_NE(manifest.find(">false</dpiAware>"), std::string::npos);

    // Windows reads it into an activation context, as it does at start.
    ACTCTXA context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = ProgramPath.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE made = CreateActCtxA(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (made != INVALID_HANDLE_VALUE) ReleaseActCtx(made);
}

} // namespace
