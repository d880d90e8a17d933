// What the setup draws: the page area and banner of the display's resolution, the welcome page's
// panel, and the splash picture in each header form it accepts (and none for a form it refuses).
#include "wizard_e2e_support.h"

#include <string>

#include "bitmap_builder.h"

namespace tarv::e2e {
namespace {

using robot::PageKind;

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// The window's top-left corner in the frame's client coordinates.
POINT PlaceInFrame(HWND frame, HWND window) {
    // GetWindowRect answers in screen coordinates, so the corner is converted before it can be
    // compared with 0 or the banner height.
    RECT area{};
    GetWindowRect(window, &area);
    POINT corner{area.left, area.top};
    ScreenToClient(frame, &corner);
    return corner;
}

// The picture that `spec` describes, as the robot captures it (colour indexes resolved).
robot::Image Expected(const test::BitmapSpec& spec) {
    // Pixels are appended from the top row down, three bytes each in blue, green, red order and
    // without row padding. CompareArea needs the captured image in this same layout.
    robot::Image image;
    image.width = spec.width;
    image.height = spec.height;
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const uint32_t v = spec.value(x, y);
            test::Rgb c{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
            // Up to 8 bits, `v` is an index into the colour table, not a packed colour, so it must
            // stay below the table's size.
            if (spec.bitCount <= 8) c = spec.colours[v];
            image.pixels.insert(image.pixels.end(), {c.blue, c.green, c.red});
        }
    }
    return image;
}

// Each value is packed as 0xRRGGBB, the form Expected takes apart again. At (100, 10), red is 300
// & 0xFF = 44, green 50 and blue 110, giving 0x2C326E.
test::BitmapSpec Picture24(int width, int height) {
    test::BitmapSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitCount = 24;
    spec.value = [](int x, int y) {
        return static_cast<uint32_t>(((x * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
    };
    return spec;
}

// A 12-byte core header has no field for the number of colours, so `colourUsed` stays 0 and the
// caller passes the full 256. The indexes wrap at `colours`: with 200, the pixel at (149, 99) gets
// (49 + 49 * 7) % 200 = 192. Rows of 150 bytes also bring in the padding to four bytes that a
// bitmap file needs.
test::BitmapSpec Picture8(uint32_t headerSize, int colours) {
    test::BitmapSpec spec;
    spec.headerSize = headerSize;
    spec.width = 150;
    spec.height = 100;
    spec.bitCount = 8;
    spec.colourUsed = headerSize == 12 ? 0 : static_cast<uint32_t>(colours);
    spec.colours = test::DistinctColours(colours);
    spec.value = [colours](int x, int y) { return static_cast<uint32_t>((x / 3 + y / 2 * 7) % colours); };
    return spec;
}

using WizardMetrics = WizardRun;

// Page sizes follow the display: 548 x 314 with a 64-pixel banner at 96 dpi, 730 x 386 with 80 above.
TEST_F(WizardMetrics, PagesFillThePageAreaOfTheDisplay) {
    const bool large = DisplayDpi() > 96;
    std::printf("display: %d dpi\n", DisplayDpi());
    const int width = large ? 730 : 548;
    const int height = large ? 386 : 314;
    const int banner = large ? 80 : 64;

    const test::BitmapSpec welcomePicture = Picture24(100, 120);
    ws_.w.Write("art/welcome.bmp", test::BuildBitmap(welcomePicture));
    ws_.w.Write("app/readme.txt", "read me\r\n");
    Product product;
    // The name decides the registry key and install folder, so runs at the two resolutions don't
    // share them.
    product.name = large ? "E2EMetricsLarge" : "E2EMetrics";
    product.setupLines = "WelcomePicture = art/welcome.bmp\n";
    product.fileLines = "File = app/readme.txt -> [InstallDir]\\readme.txt\n";
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();

    HWND welcome = WaitForPage(PageKind::Welcome);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(ClientSize(welcome).cx, width);
    EXPECT_EQ(ClientSize(welcome).cy, height);
    // The welcome page has no banner above it and takes the full height. The later pages start
    // below the banner and lose its height: 314 - 64 = 250, or 386 - 80 = 306.
    EXPECT_EQ(PlaceInFrame(frame_, welcome).y, 0);
    const robot::Image page = robot::CaptureWindow(welcome);
    // Stops here on a wrong height, because the loop and checks below read pixels down to `height
    // - 1`.
    ASSERT_EQ(page.height, height);
    std::string difference;
    EXPECT_TRUE(robot::CompareArea(page, 0, 0, Expected(welcomePicture), 0, &difference)) << difference;
    // The light panel starts at x = 163 and reaches the bottom; left of it, below the picture, the
    // dialog's own background.
    int panelRows = 0;
    for (int y = 0; y < height; ++y) panelRows += page.PixelAt(163, y) == RGB(250, 250, 250) ? 1 : 0;
    EXPECT_EQ(panelRows, height);
    EXPECT_NE(page.PixelAt(162, height - 1), RGB(250, 250, 250));
    // Row 120 is the first one below the picture.
    EXPECT_NE(page.PixelAt(162, welcomePicture.height), RGB(250, 250, 250));
    ClickFrame(robot::kNextButton);

    HWND path = WaitForPage(PageKind::InstallPath);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(ClientSize(path).cx, width);
    EXPECT_EQ(ClientSize(path).cy, height - banner);
    EXPECT_EQ(PlaceInFrame(frame_, path).y, banner);
    ClickFrame(robot::kNextButton);

    // The progress page may pass too quickly to be seen, so the test waits straight for the finish
    // page.
    HWND finish = WaitForPage(PageKind::Finish);
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(ClientSize(finish).cx, width);
    EXPECT_EQ(ClientSize(finish).cy, height - banner);
    ClickFrame(robot::kNextButton);
    EXPECT_EQ(WaitForExit(), 0u);
}

// `name` becomes part of both the test's name and the product's, so it must be unique and made of
// letters, digits or underscores.
struct SplashCase {
    const char* name;
    test::BitmapSpec picture;
    bool drawn;
};

// WizardRun already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WizardSplash : public WizardRun, public ::testing::WithParamInterface<SplashCase> {};

TEST_P(WizardSplash, ThePictureIsDrawnAsItIs) {
    const SplashCase& c = GetParam();
    ws_.w.Write("art/splash.bmp", test::BuildBitmap(c.picture));
    Product product;
    product.name = std::string("E2ESplash") + c.name;
    product.setupLines = "SplashPicture = art/splash.bmp\n";
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());

    HWND splash = nullptr;
    // Either window ends the wait, so a refused picture doesn't run into the timeout. The splash
    // is looked for first in each poll, and stays null when only the wizard's frame is found.
    WaitFor(
        [&] {
            splash = FindSplash(setup_.Id());
            return splash != nullptr || robot::FindTopWindow(robot::WizardFrameQuery(setup_.Id())) != nullptr;
        },
        "the splash or the wizard");
    if (c.drawn) {
        ASSERT_NE(splash, nullptr) << "no splash";
        // The splash can be found before it has its final size, so its width is polled before the
        // height and pixels are checked.
        WaitFor([&] { return ClientSize(splash).cx == c.picture.width; }, "the splash sized to its picture");
        EXPECT_EQ(ClientSize(splash).cy, c.picture.height);
        // Screenshot sleeps before it captures, which also gives the splash time to paint for the
        // comparison below.
        Screenshot(splash, "splash");
        const robot::Image shown = robot::CaptureWindow(splash);
        std::string difference;
        EXPECT_TRUE(robot::CompareArea(shown, 0, 0, Expected(c.picture), 0, &difference)) << difference;
    } else {
        EXPECT_EQ(splash, nullptr) << "a splash for a picture that is refused";
    }
    // The splash is all that is tested, so the run is cancelled without installing; TearDown
    // reports a setup still running.
    WaitForFrame();
    CancelFromWelcome();
}

// The last argument names each test after its case instead of its index, which also keeps the
// screenshot folders apart by case.
INSTANTIATE_TEST_SUITE_P(HeaderForms, WizardSplash,
                         ::testing::Values(SplashCase{"TrueColour", Picture24(160, 120), true},
                                           SplashCase{"Indexed200", Picture8(40, 200), true},
                                           SplashCase{"CoreHeader", Picture8(12, 256), true},
                                           SplashCase{"Header124", Picture8(124, 200), false}),
                         [](const ::testing::TestParamInfo<SplashCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarv::e2e
