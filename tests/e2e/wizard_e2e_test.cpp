// The whole setup through its windows: the path from the welcome page to the finish page and the
// programs it starts, the closing message, cancelling before and during the installation, keys that
// must do nothing, the pre-install program's veto, and a volume set whose second volume was moved.
#include "wizard_e2e_support.h"

#include "bitmap_builder.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarv::e2e {
namespace {

using robot::PageKind;

// The keys test reads this edit before and after its key presses, to show that the path in it is
// unchanged.
constexpr int kInstallPathEdit = 1008;

// HKLM\<key> <name> as text, or empty.
std::string RegistryText(const std::string& key, const char* name) {
    // RegGetValueA takes the size in bytes and ends the text with a NUL. A missing key or value, a
    // type such as REG_DWORD, and text longer than MAX_PATH - 1 characters all fail and give "",
    // so an empty result does not tell why.
    char value[MAX_PATH] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return "";
    return value;
}

// A run that has ended, committed or undone, leaves no journal: with the last one gone, the
// folders that hold journals go too.
void ExpectNoJournal() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_FALSE(Exists(std::string(windows) + "\\TarvInstall"));
    EXPECT_FALSE(Exists(TempFolder() + "TarvInstall Journal"));
}

// HKLM\SOFTWARE\TarvSoft\TarvInstall\<product> "Path", or empty.
std::string InstalledPath(const std::string& product) {
    return RegistryText("SOFTWARE\\TarvSoft\\TarvInstall\\" + product, "Path");
}

// A product of one small file and two programs offered on the finish page; both are our helper,
// which leaves "<its path>.ran" when it runs.
Product ProductWithPrograms(Workspace& ws, const std::string& name) {
    ws.AddHelper("app/tool1.exe");
    ws.AddHelper("app/tool2.exe");
    ws.w.Write("app/readme.txt", "read me\r\n");
    Product product;
    product.name = name;
    // The three files go straight into the install folder, so the helpers' markers are looked for
    // there after the run.
    product.fileLines =
        "File = app/readme.txt -> [InstallDir]\\readme.txt\n"
        "File = app/tool1.exe -> [InstallDir]\\tool1.exe\n"
        "File = app/tool2.exe -> [InstallDir]\\tool2.exe\n";
    // The order of the two sections is the order the check boxes are expected in. The argument 0
    // comes back at the end of the "cmd=" line of the first tool's marker.
    product.tailSections =
        "[Run]\nDescription = Start the first tool\nProgram = [InstallDir]\\tool1.exe\nArguments = 0\n"
        "[Run]\nDescription = Start the second tool\nProgram = [InstallDir]\\tool2.exe\nArguments = 0\n";
    return product;
}

// The finish page's check boxes, in the order of the page's children.
std::vector<HWND> CheckBoxes(HWND page) {
    // Nothing is filtered here: each id that ControlIds gives counts as a check box, so a further
    // control on the page would break the size check in the first test and the index of the second
    // tool.
    std::vector<HWND> boxes;
    for (int id : robot::ControlIds(page)) boxes.push_back(robot::Control(page, id));
    return boxes;
}

using WizardPath = WizardRun;

TEST_F(WizardPath, FinishStartsTheCheckedProgramsOnly) {
    const Product product = ProductWithPrograms(ws_, "E2EFinish");
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();
    EXPECT_EQ(robot::Text(frame_), product.Title() + ws_.texts.Get("InstallDesc"));
    WalkToProgress({PageKind::Welcome, PageKind::InstallPath});
    ASSERT_NE(WaitForPage(PageKind::Progress), nullptr);
    HWND finish = WaitForPage(PageKind::Finish);
    ASSERT_NE(finish, nullptr);

    // The finish page has no button of its own: the frame's Next button gets another label and
    // ends the setup, and Cancel is switched off since everything is installed by then.
    EXPECT_EQ(robot::Text(robot::Control(frame_, robot::kNextButton)), ws_.texts.Get("CompleteButtonDesc"));
    EXPECT_FALSE(robot::IsEnabled(robot::Control(frame_, robot::kCancelButton)));
    const std::vector<HWND> boxes = CheckBoxes(finish);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(robot::Text(boxes[0]), "Start the first tool");
    EXPECT_EQ(robot::Text(boxes[1]), "Start the second tool");
    for (HWND box : boxes) EXPECT_EQ(robot::CheckState(box), BST_CHECKED);
    ASSERT_TRUE(robot::Click(boxes[1], &error_)) << error_;
    // The box belongs to another process, so its state is polled until the click has taken effect,
    // before the picture is taken and the page is left.
    WaitFor([&] { return robot::CheckState(boxes[1]) == BST_UNCHECKED; }, "the second box unchecked");
    Screenshot(frame_, "finish-second-unchecked");

    ClickFrame(robot::kNextButton);
    EXPECT_EQ(WaitForExit(), 0u);
    const std::string folder = product.InstallFolder();
    // The tool runs as a process of its own and may write its marker after the setup has ended, so
    // the marker is waited for even though the exit code is already known.
    EXPECT_TRUE(WaitFor([&] { return Exists(folder + "\\tool1.exe.ran"); }, "the first tool's marker"));
    // A missing marker proves something only after a pause: checked at once, a wrongly started
    // second tool might not have written its marker yet.
    Settle();
    EXPECT_FALSE(Exists(folder + "\\tool2.exe.ran")) << "the unchecked program was started";
    // Started in its folder, its path quoted (a blank in it cannot start another program) and its
    // arguments after a blank.
    const std::string marker = tarv::test::ReadBytes(folder + "\\tool1.exe.ran");
    // The helper writes its working folder and its command line as lines of their own. With the
    // line end in the search text, a longer folder or further arguments would not match.
    EXPECT_NE(marker.find("cwd=" + folder + "\r\n"), std::string::npos) << marker;
    EXPECT_NE(marker.find("cmd=\"" + folder + "\\tool1.exe\" 0\r\n"), std::string::npos) << marker;
    EXPECT_EQ(tarv::test::ReadBytes(folder + "\\readme.txt"), "read me\r\n");
    EXPECT_EQ(InstalledPath(product.name), folder);
}

// Every page in its order: the licence holds Next until it is accepted, the readme (a page without
// fixed controls below the banner) is told from the welcome page, what the user typed on the user
// information page is stored, and the program folder reaches the product's registry key.
TEST_F(WizardPath, EveryPageInItsOrder) {
    ws_.w.Write("docs/licence.htm", "<p>licence</p>");
    ws_.w.Write("docs/readme.htm", "<p>readme</p>");
    Product product = ProductWithPrograms(ws_, "E2EEveryPage");
    product.productExtra = "ProgramGroup = TarvSoft E2E\n";
    product.setupLines = "Licence = docs/licence.htm\nReadme = docs/readme.htm\n";
    product.pageLines = "UserInfo = yes\n";
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();

    // The walk stops after the welcome page because the licence page needs its own step: Next is
    // of no use there until the licence is accepted.
    WalkToProgress({PageKind::Welcome});
    // A fatal assertion in a helper leaves only that helper. The macro ends this test as well,
    // instead of clicking on with a licence that was not accepted.
    ASSERT_NO_FATAL_FAILURE(AcceptLicence());
    ClickFrame(robot::kNextButton);
    WalkToProgress({PageKind::Readme});

    HWND user = WaitForPage(PageKind::UserInfo);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(robot::SetText(robot::Control(user, 1005), "Ada Tester"));
    ASSERT_TRUE(robot::SetText(robot::Control(user, 1006), "Tester Ltd"));
    ClickFrame(robot::kNextButton);
    // The list is also the expected order: the program folder is asked for before the install
    // path.
    WalkToProgress({PageKind::ProgramFolder, PageKind::InstallPath});
    ASSERT_NE(WaitForPage(PageKind::Finish), nullptr);
    ClickFrame(robot::kNextButton);
    EXPECT_EQ(WaitForExit(), 0u);

    // What belongs to the product as a whole lies directly under this key; the program folder lies
    // one level deeper, under the version.
    const std::string key = "SOFTWARE\\TarvSoft\\TarvInstall\\" + product.name;
    EXPECT_EQ(RegistryText(key, "User"), "Ada Tester");
    EXPECT_EQ(RegistryText(key, "Company"), "Tester Ltd");
    EXPECT_EQ(InstalledPath(product.name), product.InstallFolder());
    // The program folder page's default, made a Start menu folder by the installation.
    EXPECT_TRUE(EndsWith(RegistryText(key + "\\" + product.version, "ProgramFolder"), "\\TarvSoft E2E"));
    // Both boxes were left checked on the finish page, so the second tool starts too, possibly
    // after the setup has ended.
    WaitFor([&] { return Exists(product.InstallFolder() + "\\tool2.exe.ran"); }, "the second tool's marker");
}

TEST_F(WizardPath, WithoutAFinishPageTheClosingMessageEndsTheSetup) {
    ws_.w.Write("app/readme.txt", "read me\r\n");
    Product product;
    product.name = "E2EClosingMessage";
    product.pageLines = "Finish = no\n";
    product.fileLines = "File = app/readme.txt -> [InstallDir]\\readme.txt\n";
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();
    WalkToProgress({PageKind::Welcome, PageKind::InstallPath});

    // With "Finish = no" the installation ends in a message box, which must be answered before the
    // process can exit.
    const robot::MessageBoxInfo box = WaitForBox("closing-message");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.caption, ws_.texts.Get("MessageDesc"));
    EXPECT_EQ(box.text, product.Title() + ws_.texts.Get("InstallComplete"));
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(IsWindowVisible(frame_)) << "the frame is hidden behind the closing message";
    Answer(box, IDOK);
    EXPECT_EQ(WaitForExit(), 0u);
    EXPECT_TRUE(Exists(product.InstallFolder() + "\\readme.txt"));
}

using WizardCancel = WizardRun;

TEST_F(WizardCancel, BeforeTheInstallationNoStaysAndYesEndsWithNothingInstalled) {
    const Product product = ProductWithPrograms(ws_, "E2ECancelEarly");
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();
    ASSERT_NE(WaitForPage(PageKind::Welcome), nullptr);

    ClickFrame(robot::kCancelButton);
    robot::MessageBoxInfo box = WaitForBox("cancel-question");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.caption, ws_.texts.Get("ExitInstallTitle"));
    EXPECT_EQ(box.text, ws_.texts.Get("ExitInstallMessage"));
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    Answer(box, IDNO);
    Settle();
    EXPECT_TRUE(setup_.Running());
    ASSERT_NE(WaitForPage(PageKind::Welcome), nullptr) << "No keeps the wizard on its page";
    // The close request asks the same question.
    PostMessageA(frame_, WM_SYSCOMMAND, SC_CLOSE, 0);
    box = WaitForBox("close-question");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, ws_.texts.Get("ExitInstallMessage"));
    Answer(box, IDNO);
    Settle();
    EXPECT_TRUE(setup_.Running());

    ClickFrame(robot::kNextButton);
    ASSERT_NE(WaitForPage(PageKind::InstallPath), nullptr);
    ClickFrame(robot::kCancelButton);
    box = WaitForBox("cancel-question-again");
    ASSERT_NE(box.window, nullptr);
    Answer(box, IDYES);
    EXPECT_EQ(WaitForExit(), 4u) << "cancelled by the user";
    EXPECT_FALSE(Exists(product.InstallFolder())) << "nothing is installed";
    EXPECT_EQ(InstalledPath(product.name), "");
    ExpectNoJournal();
}

// Enough data for the progress page to last: the worker looks at the cancel request after each file.
constexpr int kBulkFiles = 24;

// Counting from 100 keeps the number at three digits, data100.bin to data123.bin, so the order by
// name is the order by number.
std::string BulkName(int i) { return "data" + std::to_string(100 + i) + ".bin"; }

// Twenty-four files of 512 KiB make 12 MiB. The list is in the order of the numbers, and the
// cancel test relies on it: the first file must be there and the last one missing when the
// installation stops.
Product BulkProduct(Workspace& ws, const std::string& name) {
    Product product;
    product.name = name;
    for (int i = 0; i < kBulkFiles; ++i) {
        // Each file has its own seed, so no two are alike, and a test can make the expected bytes
        // again from the index alone.
        ws.w.Write("bulk/" + BulkName(i), tarvpack::test::RandomBytes(512 * 1024, 7 + i));
        product.fileLines += "File = bulk/" + BulkName(i) + " -> [InstallDir]\\" + BulkName(i) + "\n";
    }
    return product;
}

struct CancelCase {
    const char* name;
    // IDYES or IDNO, both the button that is pressed and the outcome that is checked.
    int answer;
};

// A class and not an alias like the other fixtures: TEST_P needs a fixture that carries the
// parameter interface.
class WizardCancelDuringInstall : public WizardRun, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(WizardCancelDuringInstall, TheWorkerAsksAndFollowsTheAnswer) {
    const Product product = BulkProduct(ws_, std::string("E2ECancelLate") + GetParam().name);
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();
    WalkToProgress({PageKind::Welcome, PageKind::InstallPath});
    HWND progress = robot::CurrentPage(frame_);
    ASSERT_TRUE(WaitFor(
        [&] {
            progress = robot::CurrentPage(frame_);
            return robot::IdentifyPage(frame_, progress) == PageKind::Progress;
        },
        "the progress page"));
    // Once a file is written, so that there is something to undo.
    HWND bar = robot::Control(progress, robot::kProgressBar);
    ASSERT_TRUE(WaitFor([&] { return robot::ProgressPosition(bar) > 0; }, "the first file written"));
    ClickFrame(robot::kCancelButton);
    const robot::MessageBoxInfo box = WaitForBox("cancel-question");
    ASSERT_NE(box.window, nullptr);
    Screenshot(frame_, "progress");
    EXPECT_EQ(box.caption, ws_.texts.Get("ExitInstallTitle"));
    EXPECT_EQ(box.text, ws_.texts.Get("ExitInstallMessage"));
    const int position = robot::ProgressPosition(bar);
    std::printf("asked at %d %%\n", position);
    EXPECT_LT(position, 100);
    Answer(box, GetParam().answer);

    const std::string folder = product.InstallFolder() + "\\";
    if (GetParam().answer == IDYES) {
        // The undoing is short: a picture of it when the robot catches its status, no more.
        const std::string undoing = ws_.texts.Get("UndoInstallDesc");
        HWND status = robot::Control(progress, robot::kStatusText);
        bool seen = false;
        robot::WaitUntil([&] { return (seen = robot::Text(status) == undoing) || !setup_.Running(); }, kWait,
                         "the undoing or the end", nullptr, &error_);
        if (seen) Screenshot(frame_, "undoing", 0);
        std::printf("the undoing's status was %s\n", seen ? "seen" : "not seen");
        EXPECT_EQ(WaitForExit(), 4u) << "cancelled by the user";
        // The installation is undone: nothing it wrote stays, not even the folder it made.
        EXPECT_FALSE(Exists(folder + BulkName(0))) << "a file written before the cancel stayed";
        EXPECT_FALSE(Exists(product.InstallFolder()));
        EXPECT_EQ(InstalledPath(product.name), "");
        ExpectNoJournal();
        return;
    }
    ASSERT_NE(WaitForPage(PageKind::Finish), nullptr);
    ClickFrame(robot::kNextButton);
    EXPECT_EQ(WaitForExit(), 0u);
    for (int i = 0; i < kBulkFiles; ++i) EXPECT_TRUE(Exists(folder + BulkName(i))) << BulkName(i);
    EXPECT_EQ(tarv::test::ReadBytes(folder + BulkName(kBulkFiles - 1)),
              tarvpack::test::RandomBytes(512 * 1024, 7 + kBulkFiles - 1));
    EXPECT_EQ(InstalledPath(product.name), product.InstallFolder());
    // Each file was moved from its temp name into place.
    for (const std::string& path : FileNamesBelow(product.InstallFolder()))
        EXPECT_NE(_strnicmp(path.c_str() + path.find_last_of('\\') + 1, "~tarv", 5), 0) << path;
    ExpectNoJournal();
}

// The name function puts "Yes" or "No" in the test's name in place of an index. Such names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Answers, WizardCancelDuringInstall,
                         ::testing::Values(CancelCase{"Yes", IDYES}, CancelCase{"No", IDNO}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

using WizardKeys = WizardRun;

// Enter and Escape as the dialog manager delivers them (the key on a control inside the page, and
// the command it turns into), and the close request where a window has one: nothing may change.
void PressEnterAndEscape(HWND window, HWND focus) {
    // Nothing here waits for an effect, so a caller has to pause or wait for a later window before
    // it checks anything.
    for (UINT key : {VK_RETURN, VK_ESCAPE}) robot::PressKey(focus, key);
    robot::PostCommand(window, IDOK);
    robot::PostCommand(window, IDCANCEL);
}

TEST_F(WizardKeys, EnterAndEscapeInsidePagesDoNothing) {
    const Product product = ProductWithPrograms(ws_, "E2EKeys");
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());
    WaitForFrame();

    // Three things would show a reaction: a message box, the end of the process, or another page.
    // Window handles are compared and not page kinds, so a page that was closed and made again is
    // noticed too.
    const auto expectNothingHappens = [&](PageKind kind, HWND page, HWND focus) {
        PressEnterAndEscape(page, focus);
        Settle();
        EXPECT_EQ(robot::FindMessageBox(setup_.Id()).window, nullptr) << robot::PageName(kind);
        EXPECT_TRUE(setup_.Running());
        EXPECT_EQ(robot::CurrentPage(frame_), page) << robot::PageName(kind);
    };
    HWND welcome = WaitForPage(PageKind::Welcome);
    ASSERT_NE(welcome, nullptr);
    // The welcome page itself takes the keys here; the other two pages use a control inside them.
    expectNothingHappens(PageKind::Welcome, welcome, welcome);
    ClickFrame(robot::kNextButton);

    HWND path = WaitForPage(PageKind::InstallPath);
    ASSERT_NE(path, nullptr);
    const std::string typed = robot::Text(robot::Control(path, kInstallPathEdit));
    expectNothingHappens(PageKind::InstallPath, path, robot::Control(path, kInstallPathEdit));
    EXPECT_EQ(robot::Text(robot::Control(path, kInstallPathEdit)), typed);
    ClickFrame(robot::kNextButton);

    HWND finish = WaitForPage(PageKind::Finish);
    ASSERT_NE(finish, nullptr);
    const std::vector<HWND> boxes = CheckBoxes(finish);
    ASSERT_FALSE(boxes.empty());
    // A key that got through could also toggle the box with the focus, hence the check of the
    // boxes that follows.
    expectNothingHappens(PageKind::Finish, finish, boxes[0]);
    for (HWND box : boxes) EXPECT_EQ(robot::CheckState(box), BST_CHECKED);
    ClickFrame(robot::kNextButton);
    EXPECT_EQ(WaitForExit(), 0u);
}

// "#32770" is the window class of standard dialogs, message boxes included, so the child with id
// 1005 is what tells the loading dialog from the others.
HWND FindLoadingDialog(DWORD processId) {
    robot::WindowQuery query;
    query.processId = processId;
    query.className = "#32770";
    query.childIds = {1005};
    return robot::FindTopWindow(query);
}

TEST_F(WizardKeys, TheLoadingDialogAndTheSplashIgnoreEnterEscapeAndClose) {
    // A large splash picture keeps the loading dialog up while it is extracted.
    std::string bitmap = "BM";
    // In a bitmap each row is filled up to a multiple of 4 bytes. 1200 pixels of 3 bytes make
    // 3600, which needs no filling, so the pixel data is simply 3600 * 900 = 3,240,000 bytes.
    // Another width may need padding.
    const int width = 1200, height = 900;
    const uint32_t pixels = width * 3 * height;
    // The fields after "BM": file size, a reserved zero, the offset of the pixels (14 + 40 = 54),
    // the size of the second header, width and height. With the planes, the depth and the six
    // values further down this makes 2 + 24 + 4 + 24 = 54 bytes, which the offset relies on.
    for (uint32_t v : {54 + pixels, 0u, 54u, 40u, uint32_t(width), uint32_t(height)})
        tarv::test::PutLe(bitmap, v, 4);
    tarv::test::PutLe(bitmap, 1, 2);
    tarv::test::PutLe(bitmap, 24, 2);
    for (uint32_t v : {0u, pixels, 0u, 0u, 0u, 0u}) tarv::test::PutLe(bitmap, v, 4);
    // Random pixels hardly compress, so the picture stays large in the package as well.
    bitmap += tarvpack::test::RandomBytes(pixels, 3);
    ws_.w.Write("art/splash.bmp", bitmap);
    Product product = ProductWithPrograms(ws_, "E2EStartKeys");
    product.setupLines = "SplashPicture = art/splash.bmp\n";
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());

    HWND loading = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (loading = FindLoadingDialog(setup_.Id())) != nullptr; }, "the loading dialog"));
    PressEnterAndEscape(loading, loading);
    PostMessageA(loading, WM_CLOSE, 0, 0);
    Screenshot(loading, "loading");

    HWND splash = nullptr;
    // That the splash comes at all shows that the keys and the close request did not end the setup
    // at the loading dialog.
    ASSERT_TRUE(WaitFor([&] { return (splash = FindSplash(setup_.Id())) != nullptr; }, "the splash"));
    const DWORD shown = GetTickCount();
    PressEnterAndEscape(splash, splash);
    PostMessageA(splash, WM_CLOSE, 0, 0);
    Settle();
    EXPECT_TRUE(IsWindow(splash) && IsWindowVisible(splash)) << "the splash stays";
    // The wizard's frame must not be there yet: a splash cut short by a key would let it come
    // early.
    EXPECT_EQ(robot::FindTopWindow(robot::WizardFrameQuery(setup_.Id())), nullptr);
    // Either way of going counts, destroyed or only hidden.
    WaitFor([&] { return !IsWindow(splash) || !IsWindowVisible(splash); }, "the splash to close by itself");
    // The difference of two unsigned tick counts stays right when the counter wraps. The time is
    // printed and not checked, as it depends on the machine.
    std::printf("the splash was seen for %lu ms\n", static_cast<unsigned long>(GetTickCount() - shown));

    WaitForFrame();
    CancelFromWelcome();
}

struct PreInstallCase {
    const char* name;
    const char* helper;
    // True if the wizard is expected to come, false if the program's exit code must end the setup
    // before it.
    bool wizard;
};

class WizardPreInstall : public WizardRun, public ::testing::WithParamInterface<PreInstallCase> {};

TEST_P(WizardPreInstall, ItsExitCodeDecidesWhetherTheWizardComes) {
    ws_.AddHelper("run/pre.exe", GetParam().helper);
    Product product = ProductWithPrograms(ws_, std::string("E2EPreInstall") + GetParam().name);
    product.setupLines = "PreInstall = run/pre.exe\n";
    ASSERT_TRUE(ws_.Pack(product));
    Start(ws_.SetupPath());

    HWND frame = nullptr;
    WaitFor(
        [&] {
            frame = robot::FindTopWindow(robot::WizardFrameQuery(setup_.Id()));
            return frame != nullptr || !setup_.Running();
        },
        "the wizard or the end of the setup");
    if (!GetParam().wizard) {
        // Only its exit code 0 ends the setup so; its marker went with the run's temp folder.
        EXPECT_EQ(frame, nullptr);
        EXPECT_EQ(WaitForExit(), 3u);  // ended by the pre-install program's veto
        EXPECT_FALSE(Exists(product.InstallFolder()));
        return;
    }
    ASSERT_NE(frame, nullptr);
    // The program ran: its marker lies beside its run-stamped file in the run's temp folder.
    bool ran = false;
    for (const std::string& folder : TempFolderNames()) {
        if (!IsRunFolderName(folder)) continue;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((TempFolder() + folder + "\\*.ran").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        ran = ran || EndsWith(found.cFileName, "~TarvInstall-ProvideForInstall.exe.ran");
        FindClose(find);
    }
    EXPECT_TRUE(ran);
    frame_ = frame;
    CancelFromWelcome();
}

// The case "Zero" expects the veto and "One" the wizard, the reverse of the usual reading of 0 as
// success.
INSTANTIATE_TEST_SUITE_P(ExitCodes, WizardPreInstall,
                         ::testing::Values(PreInstallCase{"Zero", TARV_EXIT_CODE_PROGRAM, false},
                                           PreInstallCase{"One", TARV_EXIT_ONE_PROGRAM, true}),
                         [](const ::testing::TestParamInfo<PreInstallCase>& info) {
                             return info.param.name;
                         });

struct VolumeCase {
    const char* name;
    bool answer;  // type the folder and press OK; false: Cancel
};

class WizardVolumes : public WizardRun, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(WizardVolumes, AMovedVolumeIsAskedFor) {
    const std::string content = tarvpack::test::RandomBytes(300 * 1024, 11);
    ws_.w.Write("app/big.bin", content);
    Product product;
    product.name = std::string("E2EVolumes") + GetParam().name;
    product.pageLines = "Finish = no\n";
    product.fileLines = "File = app/big.bin -> [InstallDir]\\big.bin, stored\n";
    const std::size_t stub = ws_.w.Read("stub.exe").size();
    ASSERT_TRUE(ws_.Pack(product, {"--volume-size", std::to_string(stub + 150 * 1024)}));
    ASSERT_TRUE(ws_.w.Exists("out/Setup2.Cab"));
    ASSERT_FALSE(ws_.w.Exists("out/Setup3.Cab"));
    ws_.w.MakeFolder("moved");
    const std::string moved = ws_.w.Path("moved").string();
    ASSERT_TRUE(MoveFileA(ws_.w.Path("out/Setup2.Cab").string().c_str(), (moved + "\\Setup2.Cab").c_str()));

    Start(ws_.SetupPath());
    WaitForFrame();
    WalkToProgress({PageKind::Welcome, PageKind::InstallPath});
    const HWND prompt = WaitForVolumePrompt();
    ASSERT_NE(prompt, nullptr) << error_;
    EXPECT_EQ(robot::Text(robot::Control(prompt, 1013)), ws_.OutFolder());
    EXPECT_NE(robot::Text(robot::Control(prompt, 1021)).find(product.Title()), std::string::npos);

    if (!GetParam().answer) {
        ASSERT_TRUE(robot::ClickControl(prompt, 1022, &error_)) << error_;
        // The file could not be written: the write-error question comes, and whatever the answer
        // (No: go on), the installation stops without a finish.
        const robot::MessageBoxInfo box = WaitForBox("write-error");
        ASSERT_NE(box.window, nullptr);
        EXPECT_EQ(box.caption, ws_.texts.Get("MessageDesc"));
        EXPECT_NE(box.text.find(product.InstallFolder() + "\\big.bin"), std::string::npos) << box.text;
        Answer(box, IDNO);
        EXPECT_EQ(WaitForExit(), 4u) << "the user cancelled the volume prompt";
        EXPECT_EQ(robot::FindMessageBox(setup_.Id()).window, nullptr);
        EXPECT_EQ(InstalledPath(product.name), "") << "the installation stopped";
        // And was undone: the part of big.bin from the setup file never left its temp name, and
        // the folder made for it is gone.
        EXPECT_FALSE(Exists(product.InstallFolder()));
        ExpectNoJournal();
        return;
    }
    ASSERT_TRUE(robot::SetText(robot::Control(prompt, 1013), moved));
    ASSERT_TRUE(robot::ClickControl(prompt, 1020, &error_)) << error_;
    const robot::MessageBoxInfo box = WaitForBox("closing-message");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, product.Title() + ws_.texts.Get("InstallComplete"));
    Answer(box, IDOK);
    EXPECT_EQ(WaitForExit(), 0u);
    EXPECT_EQ(tarv::test::ReadBytes(product.InstallFolder() + "\\big.bin"), content);
}

INSTANTIATE_TEST_SUITE_P(Answers, WizardVolumes,
                         ::testing::Values(VolumeCase{"FolderTyped", true}, VolumeCase{"Cancelled", false}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarv::e2e
