#include "console/line_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "console/visible_controls.h"
#include "program_session.h"
#include "session_texts.h"
#include "working_directory.h"

// The real program at a pseudo-terminal, typed at key by key. Where it was
// built with libedit and the character set is UTF-8, the keys edit the
// answer and every byte typed is kept; otherwise, and through pipes, the
// bytes are stored as they come, as the terminal's own line editing leaves
// them.

namespace {

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kDelete = "\x1b[3~";
const std::string kCtrlA = "\x01";
const std::string kCtrlE = "\x05";
const std::string kCtrlV = "\x16";
const std::string kEmoji = "\xf0\x9f\x90\x95";
const std::string kNextLine = "\xc2\x85";  // U+0085, a C1 control
const std::string kEscape = "\x1b";
const std::string kCtrlLeft = "\x1b[1;5D";
const std::string kCtrlRight = "\x1b[1;5C";
const std::string kAcute = "\xcc\x81";  // U+0301, a combining mark

struct Keystrokes {
  const char* what;
  std::string typed;   // the keys typed as a kennel's name, before Enter
  std::string edited;  // the name that line editing makes of them
  std::string raw;     // the name at a terminal without it: erase is DEL
};

// Named by what they are, not by their bytes, in the tests' names.
void PrintTo(const Keystrokes& keys, std::ostream* out) { *out << keys.what; }

const Keystrokes kKeystrokes[] = {
    {"left_arrows_and_an_insertion", "Dark" + kLeft + kLeft + "X", "DaXrk",
     "Dark" + kLeft + kLeft + "X"},
    {"home_and_end", "bc" + kHome + "a" + kEnd + "d", "abcd", "bc" + kHome + "a" + kEnd + "d"},
    {"ctrl_a_and_ctrl_e", "bc" + kCtrlA + "a" + kCtrlE + "d", "abcd",
     "bc" + kCtrlA + "a" + kCtrlE + "d"},
    {"delete_under_the_cursor", "Rex" + kLeft + kLeft + kDelete, "Rx",
     "Rex" + kLeft + kLeft + kDelete},
    {"backspace", "Rexx\x7f", "Rex", "Rex"},
    // The menu's answer before the name is no earlier name.
    {"up_arrow_at_the_first_name_recalls_no_menu_answer", kUp + "x", "x", kUp + "x"},
    {"accent_and_emoji_under_the_arrows", "\xc3\xa9" + kEmoji + kLeft + kLeft + "Z" + kRight + "Y",
     "Z\xc3\xa9Y" + kEmoji, "\xc3\xa9" + kEmoji + kLeft + kLeft + "Z" + kRight + "Y"},
    {"lone_bytes_e9_and_ff", "\xe9x" + kLeft + kLeft + "\xff", "\xff\xe9x",
     "\xe9x" + kLeft + kLeft + "\xff"},
    {"lone_byte_at_the_end", "caf\xe9", "caf\xe9", "caf\xe9"},
    {"tab", "a\tb", "a\tb", "a\tb"},
    {"c1_control_in_utf8", "a" + kNextLine + "b", "a" + kNextLine + "b", "a" + kNextLine + "b"},
    {"ctrl_v_types_a_control_key", "a" + kCtrlV + kCtrlA + "b", "a" + kCtrlA + "b",
     "a" + kCtrlA + "b"},
    // The keys that do nothing leave no part of their sequences.
    {"insert", "ab\x1b[2~c", "abc", "ab\x1b[2~c"},
    {"page_up_and_page_down", "a\x1b[5~b\x1b[6~c", "abc", "a\x1b[5~b\x1b[6~c"},
    {"function_keys", "a\x1bOPb\x1b[15~c\x1b[24;2~", "abc", "a\x1bOPb\x1b[15~c\x1b[24;2~"},
    {"bracketed_paste", "\x1b[200~Pasted name\x1b[201~", "Pasted name",
     "\x1b[200~Pasted name\x1b[201~"},
    {"ctrl_left", "one two" + kCtrlLeft + "X", "one Xtwo", "one two" + kCtrlLeft + "X"},
    {"ctrl_right", "one two" + kHome + kCtrlRight + "X", "oneX two",
     "one two" + kHome + kCtrlRight + "X"},
    {"alt_left_and_alt_right", "one two\x1b[1;3D\x1b[1;3DX\x1b[1;3CY", "XoneY two",
     "one two\x1b[1;3D\x1b[1;3DX\x1b[1;3CY"},
    {"alt_b_and_alt_f", "one two" + kEscape + "b" + kEscape + "bX" + kEscape + "fY", "XoneY two",
     "one two" + kEscape + "b" + kEscape + "bX" + kEscape + "fY"},
    {"ctrl_delete", "one two" + kHome + "\x1b[3;5~", " two", "one two" + kHome + "\x1b[3;5~"},
    {"alt_d", "one two" + kHome + kEscape + "d", " two", "one two" + kHome + kEscape + "d"},
    // Backspace sends DEL, so Ctrl-Backspace is Ctrl-H.
    {"ctrl_backspace", "one two\x08", "one ", "one two\x08"},
    // Without editing, the terminal's DEL erases the ESC.
    {"alt_backspace", "one two" + kEscape + "\x7f", "one ", "one two"},
    {"combining_mark_deleted_with_its_letter", "cafe" + kAcute + "\x7f", "caf", "cafe\xcc"},
    {"combining_mark_passed_with_its_letter", "cafe" + kAcute + "s" + kLeft + kLeft + "X",
     "cafXe" + kAcute + "s", "cafe" + kAcute + "s" + kLeft + kLeft + "X"},
    {"combining_mark_deleted_under_the_cursor", "cafe" + kAcute + "s" + kLeft + kLeft + kDelete,
     "cafs", "cafe" + kAcute + "s" + kLeft + kLeft + kDelete},
};

// The environment of the program's character type: LANG unset, or set.
enum class Lang { kUnset, kC, kCUtf8 };

const char* nameOf(Lang lang) {
  switch (lang) {
    case Lang::kUnset:
      return "unset";
    case Lang::kC:
      return "C";
    case Lang::kCUtf8:
      return "C_UTF_8";
  }
  return "";
}

void PrintTo(Lang lang, std::ostream* os) { *os << "LANG " << nameOf(lang); }

// Run in the child: the character type from LANG alone, on a terminal that
// libedit knows.
void setLocaleEnvironment(const char* lang, const char* locpath = nullptr) {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::setenv("TERM", "xterm", 1);
  if (lang != nullptr) {
    ::setenv("LANG", lang, 1);
  } else {
    ::unsetenv("LANG");
  }
  if (locpath != nullptr) {
    ::setenv("LOCPATH", locpath, 1);
  }
}

std::string kennelSave(const std::string& name) {
  return "1\nKENNEL\nyes\nno\n" + name + "\nDoor\n2\n";
}

// Creates a kennel named by `nameKeys`, lists the homes and exits, each
// answer typed as its prompt appears.
void createListAndExit(ProgramSession& session, const std::string& nameKeys) {
  auto answer = [&session](const std::string& prompt, const std::string& keys) {
    ASSERT_TRUE(session.waitForOutput(prompt)) << session.output();
    session.type(keys + "\r");
  };
  answer("Option: ", "1");
  for (const auto& [prompt, keys] : dialogSteps(kKennelDialog, {nameKeys, "Door", "2", "1", "0"})) {
    if (prompt != "Option: ") {
      answer(prompt, keys);
    }
  }
  answer("Option: ", listingAnswer());
  answer("Option: ", "0");
}

class LineEditorTest : public testing::TestWithParam<std::tuple<Keystrokes, Lang>> {
 protected:
  ScratchWorkingDirectory directory;
};

TEST_P(LineEditorTest, StoresAndListsExactlyTheNameThatTheKeysMake) {
  const auto& [keys, lang] = GetParam();
  const char* langValue = lang == Lang::kUnset ? nullptr : lang == Lang::kC ? "C" : "C.UTF-8";
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {},
                         [langValue] { setLocaleEnvironment(langValue); });
  createListAndExit(session, keys.typed);
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  const std::string& name = LineEditor::built() ? keys.edited : keys.raw;
  EXPECT_EQ(readFile("save.dat"), kennelSave(name));
  EXPECT_NE(session.output().find("Name: " + withVisibleControls(name) + "\r\n"), std::string::npos)
      << session.output();
}

INSTANTIATE_TEST_SUITE_P(Table, LineEditorTest,
                         testing::Combine(testing::ValuesIn(kKeystrokes),
                                          testing::Values(Lang::kUnset, Lang::kC, Lang::kCUtf8)),
                         [](const testing::TestParamInfo<LineEditorTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).what) + "_lang_" +
                                  nameOf(std::get<1>(info.param));
                         });

// Another character set than UTF-8: the terminal's own line editing, and
// every byte as it comes.
TEST(LineEditorLocaleTest, NoEditingWhereTheCharacterSetIsNotUtf8) {
  ScratchWorkingDirectory directory;
  std::filesystem::path locales = directory.path() / "locales";
  std::filesystem::create_directory(locales);
  std::string make = "localedef -i en_US -f ISO-8859-1 '" +
                     (locales / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 (Debian: locales)";
  }
  std::filesystem::path folder = directory.path() / "run";
  std::filesystem::create_directory(folder);
  for (const Keystrokes& keys : kKeystrokes) {
    std::filesystem::remove(folder / "save.dat");
    ProgramSession session(folder, ProgramSession::kTerminal, {}, [&locales] {
      setLocaleEnvironment("en_US.ISO-8859-1", locales.c_str());
    });
    createListAndExit(session, keys.typed);
    EXPECT_EQ(endOf(session.wait()), exitedWith(0)) << keys.what;
    EXPECT_EQ(readFile(folder / "save.dat"), kennelSave(keys.raw)) << keys.what;
  }
}

TEST(LineEditorPipeTest, StoresTheKeysBytesAsTheyCome) {
  for (const Keystrokes& keys : kKeystrokes) {
    ScratchWorkingDirectory directory;
    ProgramRun run = runProgram(directory.path(), "1\n" + keys.typed + "\nDoor\n2\n1\n0\n0\n");
    EXPECT_EQ(endOf(run.status), exitedWith(0)) << keys.what;
    EXPECT_EQ(readFile("save.dat"), kennelSave(keys.typed)) << keys.what;
  }
}

// Editing needs both ends at the terminal: with either elsewhere, the bytes
// are stored as they come.
TEST(LineEditorTerminalsTest, EditsOnlyWhereInputAndOutputAreBothTerminals) {
  const Keystrokes& keys = kKeystrokes[0];
  std::string answers = "1\n" + keys.typed + "\nDoor\n2\n1\n0\n0\n";
  {
    ScratchWorkingDirectory directory;
    ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [] {
      setLocaleEnvironment(nullptr);
      ::dup2(::open("output", O_WRONLY | O_CREAT, 0600), STDOUT_FILENO);
    });
    session.type(answers);
    EXPECT_EQ(endOf(session.wait()), exitedWith(0));
    EXPECT_EQ(readFile("save.dat"), kennelSave(keys.raw)) << "output to a file";
  }
  {
    ScratchWorkingDirectory directory;
    writeFile("input", answers);
    ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [] {
      setLocaleEnvironment(nullptr);
      ::dup2(::open("input", O_RDONLY), STDIN_FILENO);
    });
    EXPECT_EQ(endOf(session.wait()), exitedWith(0));
    EXPECT_EQ(readFile("save.dat"), kennelSave(keys.typed)) << "input from a file";
  }
}

TEST(LineEditorTypeAheadTest, LinesTypedAheadAreEachOneAnswer) {
  ScratchWorkingDirectory directory;
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {},
                         [] { setLocaleEnvironment(nullptr); });
  ASSERT_TRUE(session.waitForOutput("Option: "));
  // The second kennel's answers each recall the first one's to the same
  // question.
  std::string recalled;
  for (int answer = 0; answer < 5; ++answer) {
    recalled += kUp + "\r";
  }
  session.type("1\rRex\rDogs\r2\r1\r0\r1\r" + recalled + "0\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  std::string kennel = std::string(kOneKennel).substr(2);
  // Without editing, the up arrow's bytes are the name and the description.
  std::string second =
      LineEditor::built() ? kennel : "KENNEL\nno\nno\n" + kUp + "\n" + kUp + "\n0\n";
  EXPECT_EQ(readFile("save.dat"), "2\n" + kennel + second);
}

// Settings unlike a new terminal's, which the program must leave as they
// are: erase is Ctrl-H, and the input is taken as UTF-8.
termios distinctSettings(termios settings) {
  settings.c_cc[VERASE] = '\b';
  settings.c_iflag |= IUTF8;
  return settings;
}

termios newTerminalSettings() {
  int master = -1;
  int slave = -1;
  termios settings = {};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &settings);
    ::close(master);
    ::close(slave);
  }
  return settings;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

struct Ending {
  const char* what;
  std::function<void(ProgramSession&)> act;
  std::string end;
  std::string saved;  // save.dat after the end
  bool settingsLeft;  // false where the terminal is gone
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.what; }
};

const char kCoop[] = "1\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n";

// Creates the coop of kCoop, answering each prompt as it appears, and waits
// for the menu's prompt after it.
void createCoop(ProgramSession& session) {
  for (const auto& [prompt, answer] :
       dialogSteps(kCoopDialog, {"Hen house", "Behind the barn", "12", "3", "4"})) {
    ASSERT_TRUE(session.waitForOutput(prompt)) << session.output();
    session.type(answer + "\r");
  }
  ASSERT_TRUE(session.waitForOutput("Option: "));
}

class LineEditorEndingTest : public testing::TestWithParam<Ending> {
 protected:
  // The program on a terminal of distinctSettings.
  ProgramSession startOnDistinctTerminal() {
    return {directory.path(), ProgramSession::kTerminal, {}, [] {
              setLocaleEnvironment(nullptr);
              termios settings = {};
              ::tcgetattr(STDIN_FILENO, &settings);
              settings = distinctSettings(settings);
              ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
            }};
  }

  // Creates the coop of kCoop, then types half a kennel's name.
  static void halfTypeANameAfterACoop(ProgramSession& session) {
    createCoop(session);
    session.type("1\r");
    ASSERT_TRUE(session.waitForOutput(kKennelDialog.prompts[0]));
    session.type("Re");
    ASSERT_TRUE(session.waitForOutput("Re"));
  }

  // The editor's own settings, which echo nothing and take each key.
  static void expectEditing(const ProgramSession& session) {
    termios editing = {};
    ASSERT_TRUE(session.terminalSettings(editing));
    EXPECT_EQ(editing.c_lflag & (ICANON | ECHO), 0U)
        << "the name is not being edited: " << session.output();
  }

  static void expectSettingsAsFound(const ProgramSession& session) {
    termios after = {};
    ASSERT_TRUE(session.terminalSettings(after));
    EXPECT_TRUE(sameSettings(after, distinctSettings(newTerminalSettings())));
  }

  ScratchWorkingDirectory directory;
};

// The run ends at a prompt where a name is half typed, as it ends without
// editing; the terminal is left with the settings it was found with.
TEST_P(LineEditorEndingTest, EndsAsWithoutEditingAndLeavesTheTerminalAsFound) {
  const Ending& ending = GetParam();
  ProgramSession session = startOnDistinctTerminal();
  halfTypeANameAfterACoop(session);
  if (LineEditor::built()) {
    expectEditing(session);
  }
  ending.act(session);
  EXPECT_EQ(endOf(session.wait()), ending.end) << session.output();
  EXPECT_EQ(readFile("save.dat"), ending.saved);
  if (ending.settingsLeft) {
    expectSettingsAsFound(session);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorEndingTest,
    testing::Values(
        Ending{"ctrl_d", [](ProgramSession& s) { s.type("\x15\x04"); }, exitedWith(0), kCoop, true},
        Ending{"ctrl_c", [](ProgramSession& s) { s.type("\x03"); }, killedBy(SIGINT), kCoop, true},
        Ending{"sigterm", [](ProgramSession& s) { s.sendSignal(SIGTERM); }, killedBy(SIGTERM),
               kCoop, true},
        Ending{"ctrl_backslash", [](ProgramSession& s) { s.type("\x1c"); }, killedBy(SIGQUIT), "",
               true},
        Ending{"closed_terminal", [](ProgramSession& s) { s.closeInput(); }, killedBy(SIGHUP),
               kCoop, false}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.what); });

// The home just added is made durable before the editor waits for the next
// key, as before any read: seen under strace, as the journal's sync before
// the wait on standard input.
TEST(LineEditorSyncTest, TheJournalIsSyncedBeforeTheEditorWaits) {
  if (!LineEditor::built() || std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "built without libedit, or strace cannot trace here";
  }
  ScratchWorkingDirectory directory;
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [] {
    setLocaleEnvironment(nullptr);
    // LeakSanitizer cannot run under ptrace; the other tests look for leaks.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::execlp("strace", "strace", "-y", "-o", "trace", "-e", "trace=write,fdatasync,ppoll",
             HABITATS_PROGRAM, nullptr);
  });
  createCoop(session);
  session.type("0\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  std::string trace = readFile("trace");
  size_t appended = trace.find("save.dat.journal>, \"");
  ASSERT_NE(appended, std::string::npos) << trace;
  size_t synced = trace.find("fdatasync(", appended);
  size_t waited = trace.find("ppoll(", appended);
  EXPECT_LT(synced, waited) << trace.substr(appended);
}

// Run in the child: a job control shell in small, which runs the program as
// its foreground job, and while the job is stopped takes the terminal back,
// says "[stopped]" and waits for a line before it lets the job go on. Returns
// in the job, which the program then becomes.
void runAsAJob() {
  ::signal(SIGTTOU, SIG_IGN);
  pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    return;
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  while (::waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    const char stopped[] = "[stopped]\n";
    char line[64];
    if (::write(STDOUT_FILENO, stopped, sizeof stopped - 1) < 0 ||
        ::read(STDIN_FILENO, line, sizeof line) < 0) {
      break;
    }
    ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(job, SIGCONT);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

class LineEditorStopTest : public testing::Test {
 protected:
  // Types half a kennel's name, the cursor before its last letter, and
  // Ctrl-Z.
  static void stopInAName(ProgramSession& session) {
    ASSERT_TRUE(session.waitForOutput("Option: "));
    session.type("1\r");
    ASSERT_TRUE(session.waitForOutput("Enter name: "));
    session.type("Ra" + kLeft);
    ASSERT_TRUE(session.waitForOutput("a"));
    session.type("\x1a");
    ASSERT_TRUE(session.waitForOutput("^Z"));
    ASSERT_TRUE(session.waitForOutput("[stopped]"));
  }

  static void expectSettingsAsFound(const ProgramSession& session) {
    termios settings = {};
    ASSERT_TRUE(session.terminalSettings(settings));
    EXPECT_TRUE(sameSettings(settings, newTerminalSettings()));
  }

  ScratchWorkingDirectory directory;
};

// Ctrl-Z stops the program with the terminal as it was found; back in the
// foreground, it shows the line again and goes on editing it.
TEST_F(LineEditorStopTest, CtrlZLeavesTheTerminalAsFoundUntilTheLineIsTakenUpAgain) {
  if (!LineEditor::built()) {
    GTEST_SKIP() << "built without libedit";
  }
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [] {
    setLocaleEnvironment(nullptr);
    runAsAJob();
  });
  stopInAName(session);
  expectSettingsAsFound(session);
  session.type("fg\r");
  ASSERT_TRUE(session.waitForOutput("Enter name: Ra"));
  session.type("X\rDoor\r2\r1\r0\r0\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  EXPECT_EQ(readFile("save.dat"), kennelSave("RXa"));
  expectSettingsAsFound(session);
}

using Steps = std::vector<std::pair<std::string, std::string>>;

// Types each step's keys, and Enter, once its prompt has appeared after
// those of the steps before.
void answerSteps(ProgramSession& session, const Steps& steps) {
  for (const auto& [prompt, keys] : steps) {
    ASSERT_TRUE(session.waitForOutput(prompt)) << session.output();
    session.type(keys + "\r");
  }
}

// A kennel named by `nameKeys`, described as Door.
Steps kennelSteps(const std::string& nameKeys) {
  return dialogSteps(kKennelDialog, {nameKeys, "Door", "2", "1", "0"});
}

std::string kennelRecord(const std::string& name) {
  return "KENNEL\nyes\nno\n" + name + "\nDoor\n2\n";
}

Steps concatenated(std::initializer_list<Steps> parts) {
  Steps all;
  for (const Steps& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  all.emplace_back("Option: ", "0");
  return all;
}

struct Dialogue {
  const char* what;
  Steps steps;
  std::string saved;
  bool editedOnly;  // the same without editing would be other keys
};

void PrintTo(const Dialogue& dialogue, std::ostream* out) { *out << dialogue.what; }

const Dialogue kDialogues[] = {
    // The search finds the first name; the right arrow keeps it and moves.
    {"ctrl_r_then_right",
     concatenated({kennelSteps("Alpha barn"), kennelSteps("\x12"
                                                          "Al" +
                                                          kRight + "X")}),
     "2\n" + kennelRecord("Alpha barn") + kennelRecord("AXlpha barn"), true},
    // Down from the line recalled comes back to what was typed, and stays.
    {"down_at_the_newest_line_keeps_what_is_typed",
     concatenated({kennelSteps("Rex"), kennelSteps("abc" + kUp + kDown + kDown + "X")}),
     "2\n" + kennelRecord("Rex") + kennelRecord("abcX"), true},
    // Up at a name offers the names only, not the menu's or the numbers'.
    {"history_of_a_name", concatenated({kennelSteps("Rex"), kennelSteps(kUp + kUp + "X")}),
     "2\n" + kennelRecord("Rex") + kennelRecord("RexX"), true},
    // Up at the menu offers the options chosen before: the coop again.
    {"history_of_the_menu",
     concatenated({dialogSteps(kCoopDialog, {"Hen house", "Behind the barn", "12", "3", "4"}),
                   {{"Option: ", kUp}},
                   {{kCoopDialog.prompts[0], "Hen house"},
                    {kCoopDialog.prompts[1], "Behind the barn"},
                    {kCoopDialog.prompts[2], "12"},
                    {kCoopDialog.prompts[3], "3"},
                    {kCoopDialog.prompts[4], "4"}}}),
     std::string("2") + std::string(kCoop).substr(1) + std::string(kCoop).substr(2), true},
    // The line feed ends the name, and what follows is the description.
    {"ctrl_v_ctrl_j",
     concatenated({{{"Option: ", "1"}, {kKennelDialog.prompts[0], "ab" + kCtrlV + "\nDoor"}},
                   {{kKennelDialog.prompts[2], "2"},
                    {kKennelDialog.prompts[3], "1"},
                    {kKennelDialog.prompts[4], "0"}}}),
     "1\n" + kennelRecord("ab"), false},
};

class LineEditorDialogueTest : public testing::TestWithParam<Dialogue> {
 protected:
  ScratchWorkingDirectory directory;
};

TEST_P(LineEditorDialogueTest, SavesWhatTheKeysMake) {
  const Dialogue& dialogue = GetParam();
  if (dialogue.editedOnly && !LineEditor::built()) {
    GTEST_SKIP() << "built without libedit";
  }
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {},
                         [] { setLocaleEnvironment(nullptr); });
  answerSteps(session, dialogue.steps);
  EXPECT_EQ(endOf(session.wait()), exitedWith(0)) << session.output();
  EXPECT_EQ(readFile("save.dat"), dialogue.saved) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Table, LineEditorDialogueTest, testing::ValuesIn(kDialogues),
                         [](const testing::TestParamInfo<Dialogue>& info) {
                           return std::string(info.param.what);
                         });

// Run in the child: standard error into the file "errors", away from the
// terminal.
void errorsToFile() { ::dup2(::open("errors", O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO); }

// Without a description of the terminal, libedit edits as on a dumb one and
// says nothing; the keys still edit.
TEST(LineEditorTermTest, UnknownOrMissingTermWritesNothingOnStandardError) {
  for (const char* term : {"foo", static_cast<const char*>(nullptr)}) {
    ScratchWorkingDirectory directory;
    ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [term] {
      setLocaleEnvironment(nullptr);
      if (term != nullptr) {
        ::setenv("TERM", term, 1);
      } else {
        ::unsetenv("TERM");
      }
      errorsToFile();
    });
    answerSteps(session, concatenated({kennelSteps("ab" + kLeft + "X")}));
    EXPECT_EQ(endOf(session.wait()), exitedWith(0));
    EXPECT_EQ(readFile("errors"), "") << (term != nullptr ? term : "TERM unset");
    std::string name = LineEditor::built() ? "aXb" : "ab" + kLeft + "X";
    EXPECT_EQ(readFile("save.dat"), "1\n" + kennelRecord(name));
  }
}

// The line is drawn again at once, not at the next key.
TEST(LineEditorResizeTest, ANarrowedTerminalShowsTheLineAgain) {
  if (!LineEditor::built()) {
    GTEST_SKIP() << "built without libedit";
  }
  ScratchWorkingDirectory directory;
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {},
                         [] { setLocaleEnvironment(nullptr); });
  ASSERT_TRUE(session.resizeTerminal(80, 24));
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type("1\r");
  ASSERT_TRUE(session.waitForOutput(kKennelDialog.prompts[0]));
  const std::string typed(60, 'n');
  session.type(typed);
  ASSERT_TRUE(session.waitForOutput(typed));
  ASSERT_TRUE(session.resizeTerminal(40, 24));
  // Drawn at the new width: the prompt and 28 characters fill the first row.
  const std::string firstRow = kKennelDialog.prompts[0] + std::string(28, 'n');
  ASSERT_TRUE(session.waitForOutput(firstRow)) << session.output();
  ASSERT_TRUE(session.waitForOutput(std::string(32, 'n'))) << session.output();
  size_t redrawn = session.output().rfind(firstRow);
  EXPECT_NE(session.output().substr(redrawn, firstRow.size() + 1), firstRow + "n");
  answerSteps(session, {{"", "X"}, {kKennelDialog.prompts[1], "Door"}, {"", "2\r1\r0\r0"}});
  EXPECT_EQ(endOf(session.wait()), exitedWith(0));
  EXPECT_EQ(readFile("save.dat"), "1\n" + kennelRecord(typed + "X"));
}

// A word at the menu, at a terminal, is said before the run ends as 0
// does; through a pipe the run ends as it always has, without a word.
TEST(LineEditorMenuTest, AMenuAnswerWithoutANumberIsSaidAtATerminalOnly) {
  ScratchWorkingDirectory directory;
  {
    ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [] {
      setLocaleEnvironment(nullptr);
      errorsToFile();
    });
    answerSteps(session, {{"Option: ", "list"}});
    EXPECT_EQ(endOf(session.wait()), exitedWith(0));
    EXPECT_EQ(readFile("errors"), "habitats: \"list\" is no option; the run ends as 0 does\n");
    EXPECT_EQ(readFile("save.dat"), "0\n");
  }
  ProgramRun run = runProgram(directory.path(), "list\n");
  EXPECT_EQ(endOf(run.status), exitedWith(0));
  EXPECT_EQ(run.errors, "");
}

// The echo of an answer that comes in one read, a paste say, reaches the
// terminal in the editor's settings, which end its line with CR LF, before
// the terminal's own, which here end the dialogue's lines with LF alone.
TEST(LineEditorEchoTest, APastedAnswerIsEchoedInTheEditorsSettings) {
  ScratchWorkingDirectory directory;
  ProgramSession session(directory.path(), ProgramSession::kTerminal, {}, [] {
    setLocaleEnvironment(nullptr);
    termios settings = {};
    ::tcgetattr(STDIN_FILENO, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  });
  ASSERT_TRUE(session.waitForOutput("Option: "));
  session.type("1\r");
  ASSERT_TRUE(session.waitForOutput(kKennelDialog.prompts[0]));
  session.type("Rex\r");
  ASSERT_TRUE(session.waitForOutput(kKennelDialog.prompts[1]));
  std::string lineEnd = LineEditor::built() ? "\r\n" : "\n";
  EXPECT_NE(session.output().find("Option: 1" + lineEnd + kKennelDialog.title + "\n"),
            std::string::npos)
      << session.output();
  EXPECT_NE(session.output().find("Rex" + lineEnd + kKennelDialog.prompts[1]), std::string::npos)
      << session.output();
  session.type("Dogs\r2\r1\r0\r0\r");
  EXPECT_EQ(endOf(session.wait()), exitedWith(0)) << session.output();
}

}  // namespace
