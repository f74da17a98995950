// The pure rules of the front end, as tables of cases.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/line_edit.h"
#include "dialogue/texts.h"
#include "process/command.h"
#include "process/error_cell.h"

using namespace tambrilo;

namespace {

struct FieldCase {
  Text typed;
  Text field;
};

TEST(FirstField, TakesTheFirstFieldOfTheReply) {
  const FieldCase cases[] = {
      {"", ""},
      {"   ", ""},
      {"  AB", "AB"},
      {"AB  ", "AB  "},
      {"A B", "A B"},
      {"A,B", "A"},
      {",B", ""},
      {"\"A,B\"", "A,B"},
      {" \" A\"", " A"},
      {"\"AB", "AB"},
      {"\"A\"C,D", "A"},
      {"\"", ""},
      {"\"\",E", ""},
      {"\tA", "\tA"},
      // more: a blank after Y makes it another reply; quotes inside a field stay
      {"Y ", "Y "},
      {"  Y", "Y"},
      {"A\"B", "A\"B"},
      {"SONG,ROL,X", "SONG"},
      {Text("A\0B", 3), Text("A\0B", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstField(c.typed), c.field) << "typed [" << c.typed << "]";
}

TEST(ErrorNumber, TranslatesCellCodes) {
  const std::pair<uint16_t, int16_t> cases[] = {
      {0, 0},   {1, 54},  {2, 53},  {3, 76},   {4, 67},   {5, 75},  {6, 52}, {7, 7},
      {8, 8},   {10, 10}, {11, 11}, {15, 68},  {14, 14},  {16, 16}, {55, 55}, {61, 61},
      {87, 87}, {101, 101}, {127, 127},
  };
  for (auto [cell, number] : cases) EXPECT_EQ(TranslateErrorCode(cell), number) << "cell " << cell;
}

TEST(ErrorCell, KeepsTheFirstFailureAndErrorNumberNeverChangesIt) {
  ClearErrorCell();
  RecordFailure(2);
  RecordFailure(5);
  EXPECT_EQ(ErrorNumber(), 53);
  EXPECT_EQ(ErrorNumber(), 53);
  ReplaceFailure(kCodePartialWrite);
  EXPECT_EQ(ErrorNumber(), 61);
  ClearErrorCell();
  EXPECT_EQ(ErrorNumber(), 0);
}

TEST(DosCodeFromErrno, MapsPlatformErrors) {
  const std::pair<int, uint16_t> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {EBADF, 6},        {ENOMEM, 8}, {E2BIG, 10}, {ENOEXEC, 11},
      {EIO, 31},
  };
  for (auto [err, code] : cases) EXPECT_EQ(DosCodeFromErrno(err), code) << "errno " << err;
}

TEST(CommandLines, ComposedFromTheBaseName) {
  Extensions ext;
  EXPECT_EQ(ListingCommand(ext, ShellDialect::Dos), "DIR .ROL /w");
  EXPECT_EQ(CopyCommand("SONG", ext), "COPY SONG.ROL SONG.XXX");
  EXPECT_EQ(ConvertCommand("SONG", ext), "ROL2CMF SONG.XXX /B1238.BNK");
  EXPECT_EQ(CleanUpCommand("SONG", ext, ShellDialect::Dos), "del *.XXX");
  EXPECT_EQ(DeleteCommand("SONG", ext), "DEL SONG.ROL");
  EXPECT_EQ(CompletionLine("SONG", ext), "Conversion Complete -  SONG.CMF is ready for Sound Blaster");
  EXPECT_EQ(FailureLine("SONG", ext), "Conversion failed -  SONG.CMF was not made");
  // The name goes in as typed: no case change, a typed extension kept.
  EXPECT_EQ(CopyCommand("song.rol", ext), "COPY song.rol.ROL song.rol.XXX");
}

TEST(CommandLines, CmdExeListsTheWildcardAndDeletesOnlyTheWorkingCopy) {
  Extensions ext;
  EXPECT_EQ(ListingCommand(ext, ShellDialect::WindowsCmd), "DIR *.ROL /w");
  EXPECT_EQ(CleanUpCommand("SONG", ext, ShellDialect::WindowsCmd), "del SONG.XXX");
  // The cycle's length check counts the clean-up line with the name in it.
  Extensions longWork;
  longWork.work = "." + Text(100, 'W');
  EXPECT_TRUE(CommandFits(CleanUpCommand(Text(10, 'N'), longWork, ShellDialect::Dos)));
  EXPECT_FALSE(CommandFits(CleanUpCommand(Text(20, 'N'), longWork, ShellDialect::WindowsCmd)));
}

TEST(CommandLines, AWorkingCopyInAnotherFolderGetsACleanUpLineOfItsOwn) {
  Extensions ext;
  const struct {
    const char* name;
    ShellDialect dialect;
    const char* line;
  } cases[] = {
      {"SONG", ShellDialect::Dos, ""},
      {"sub/SONG", ShellDialect::Dos, "del sub/SONG.XXX"},
      {"..\\SONG", ShellDialect::Dos, "del ..\\SONG.XXX"},
      {"A:SONG", ShellDialect::Dos, "del A:SONG.XXX"},
      // cmd.exe's clean-up names the working copy already.
      {"sub\\SONG", ShellDialect::WindowsCmd, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderCleanUpCommand(c.name, ext, c.dialect), c.line) << c.name;
  EXPECT_EQ(CopyChangedLine("SONG", ext),
            "SONG.XXX changed while it was converted; SONG.CMF may not be SONG.");
  EXPECT_EQ(SongChangedLine("SONG", ext), "SONG.ROL changed after it was converted; it was not deleted.");
}

TEST(Texts, HaveTheirExactWidths) {
  EXPECT_EQ(texts::kBanner[0].size(), 69u);
  EXPECT_EQ(texts::kBanner[3].size(), 67u);
  EXPECT_EQ(texts::kBanner[4].size(), 60u);
  EXPECT_EQ(texts::kBanner[6].size(), 51u);
  EXPECT_EQ(texts::kNamePrompt.size(), 50u);
  EXPECT_EQ(texts::kDeleteQuestion.size(), 46u);
  EXPECT_EQ(texts::kMoreQuestion.size(), 26u);
  EXPECT_EQ(texts::kNotFoundLine.size(), 49u);
  EXPECT_EQ(texts::kNotFoundRule.size(), 49u);
}

TEST(NameIsSafe, RefusesWhatCouldChangeACommandLine) {
  const std::pair<Text, bool> cases[] = {
      {"SONG", true},        {"song-2_b", true},   {"../music/SONG", true}, {"/home/a/SONG", true},
      {"A.B", true},         {"\xc3\xa9t\xc3\xa9", true},
      {"A B", false},        {"A\tB", false},      {"A\x01", false},        {"A\x7f", false},
      {"\"A", false},        {"*", false},         {"A?", false},           {"A<B", false},
      {"A>B", false},        {"A|B", false},       {"A&B", false},          {"A^B", false},
      {"%PATH%", false},     {"A+B", false},       {"A;B", false},          {"A=B", false},
      {"A,B", false},
      // devices, which open whatever the folder holds
      {"CON", false},        {"nul", false},       {"Aux.txt", false},      {"PRN.A.B", false},
      {"COM1", false},       {"lpt9", false},      {"SUB\\CON", false},     {"../CON", false},
      {"C:NUL", false},
      {"CONS", true},        {"ACON", true},       {"COM0", true},          {"COM10", true},
      {"LPT", true},         {"CON_2", true},      {"NULL", true},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(NameIsSafe(name), safe) << "name [" << name << "]";
}

TEST(NameFitsCycle, RefusesANameThatMakesAnyCycleLineTooLong) {
  Extensions ext;
  // COPY holds the name twice: 14 + 2 * 54 = 122 bytes is the longest that fits.
  const std::pair<size_t, bool> lengths[] = {{1, true}, {54, true}, {55, false}, {120, false}};
  for (auto [n, fits] : lengths) EXPECT_EQ(NameFitsCycle(Text(n, 'N'), ext), fits) << n;
  // Longer extensions make another line the longest: each one is checked.
  Extensions longConvert;
  longConvert.work = "." + Text(40, 'W');
  longConvert.source = ".R";
  EXPECT_TRUE(CommandFits(CopyCommand(Text(30, 'N'), longConvert)));
  EXPECT_FALSE(CommandFits(ConvertCommand(Text(70, 'N'), longConvert)));
  EXPECT_FALSE(NameFitsCycle(Text(70, 'N'), longConvert));
}

TEST(ClassifyKey, TakesMultiByteKeysWhole) {
  const std::pair<Text, KeyState> cases[] = {
      {"a", KeyState::Complete},          {"\x03", KeyState::Complete},
      {"\x1b", KeyState::Incomplete},     {"\x1bO", KeyState::Incomplete},
      {"\x1bOP", KeyState::Complete},     {"\x1b[", KeyState::Incomplete},
      {"\x1b[A", KeyState::Complete},     {"\x1b[1", KeyState::Incomplete},
      {"\x1b[15~", KeyState::Complete},   {"\x1b[1;5C", KeyState::Complete},
      {"\x1b[[", KeyState::Incomplete},   {"\x1b[[A", KeyState::Complete},
      {"\x1bx", KeyState::Complete},      {"\xc3", KeyState::Incomplete},
      {"\xc3\xa9", KeyState::Complete},   {"\xe2\x82", KeyState::Incomplete},
      {"\xe2\x82\xac", KeyState::Complete}, {"\xf0\x9f\x8e", KeyState::Incomplete},
      {"\xf0\x9f\x8e\xb5", KeyState::Complete}, {"\x80", KeyState::Complete},
      {"\xc0", KeyState::Complete},  // bytes that start no letter are keys of their own
      // A byte that cannot go on with a letter is not part of it: an Enter, a letter,
      // the second byte of an overlong form or of a surrogate.
      {"\xc3" "a", KeyState::EndedBefore},  {"\xc3\r", KeyState::EndedBefore},
      {"\xe2\x82\x7f", KeyState::EndedBefore}, {"\xe0\x80", KeyState::EndedBefore},
      {"\xed\xa0", KeyState::EndedBefore},  {"\xf4\x90", KeyState::EndedBefore},
  };
  for (const auto& [bytes, state] : cases)
    EXPECT_EQ(ClassifyKey(bytes), state) << "bytes of length " << bytes.size();
  EXPECT_EQ(ClassifyKey(Text("\x1b[") + Text(20, '1')), KeyState::Complete);
}

// Feeds keys to a line; returns the bytes kept and the last result.
std::pair<Text, EditResult> Type(const std::vector<Text>& keys, EditKeys editKeys = {}) {
  LineState line;
  EditResult last = EditResult::Continue;
  for (const auto& k : keys) last = ApplyKey(line, k, editKeys).result;
  return {line.bytes, last};
}

TEST(LineEdit, EditsTheReplyAsTyped) {
  EXPECT_EQ(Type({"A", "B", "\x7f", "C"}).first, "AC");
  EXPECT_EQ(Type({"A", "\x08", "D"}).first, "D");
  // Backspace removes a whole UTF-8 letter, never half of one.
  EXPECT_EQ(Type({"A", "\xc3\xa9", "\x7f"}).first, "A");
  EXPECT_EQ(Type({"\xe2\x82\xac", "\x7f", "B"}).first, "B");
  // The user's own erase and kill characters.
  EditKeys keys;
  keys.erase = 0x17;
  keys.kill = 0x18;
  EXPECT_EQ(Type({"A", "B", "\x17"}, keys).first, "A");
  EXPECT_EQ(Type({"A", "B", "\x18", "C"}, keys).first, "C");
  // Cursor keys and stray control bytes put nothing in the reply; a tab is kept.
  EXPECT_EQ(Type({"A", "\x1b[D", "\x1bOP", "\x01", "\t", "B"}).first, "A\tB");
  EXPECT_EQ(Type({"\x7f"}).second, EditResult::Bell);
  EXPECT_EQ(Type({"A", "\r"}).second, EditResult::Done);
  EXPECT_EQ(Type({"A", "\n"}).second, EditResult::Done);
  EXPECT_EQ(Type({"A", "\x03"}).second, EditResult::Interrupt);
  EXPECT_EQ(Type({"A", "\x1a"}).second, EditResult::Suspend);
}

TEST(LineEdit, HoldsAtMost254Bytes) {
  std::vector<Text> keys(254, "x");
  auto [bytes, last] = Type(keys);
  EXPECT_EQ(bytes.size(), 254u);
  EXPECT_EQ(last, EditResult::Continue);
  keys.push_back("y");
  std::tie(bytes, last) = Type(keys);
  EXPECT_EQ(bytes, Text(254, 'x'));
  EXPECT_EQ(last, EditResult::Bell);
  // A two-byte letter that would need the 254th and a 255th byte is refused whole.
  std::vector<Text> almost(253, "x");
  almost.push_back("\xc3\xa9");
  std::tie(bytes, last) = Type(almost);
  EXPECT_EQ(bytes, Text(253, 'x'));
  EXPECT_EQ(last, EditResult::Bell);
}

TEST(DisplayWidth, CountsColumns) {
  EXPECT_EQ(DisplayWidth("ABC"), 3);
  EXPECT_EQ(DisplayWidth("A\tB"), 9);
  EXPECT_EQ(DisplayWidth("\t", 3), 5);
  EXPECT_EQ(DisplayWidth(texts::kNamePrompt + "SONG"), 54);
}

const Text kKan = "\xe6\xbc\xa2", kJi = "\xe5\xad\x97", kEAcute = "\xc3\xa9";

// Keys are read as UTF-8 whatever the locale, so a wide letter is two columns under
// the C locale too, where the C library cannot tell.
TEST(DisplayWidth, WideLettersTakeTwoColumnsInEveryLocale) {
#if defined(_WIN32)
  // Windows's C library has no UTF-8 locale: there the widths are the fallback's alone.
  for (const char* locale : {"C"}) {
#else
  for (const char* locale : {"C", "C.UTF-8"}) {
#endif
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    EXPECT_EQ(DisplayWidth(kKan + kJi), 4) << locale;
    EXPECT_EQ(DisplayWidth("\xea\xb0\x80"), 2) << locale;  // a Hangul syllable
    EXPECT_EQ(DisplayWidth(kEAcute + "e\xcc\x81"), 2) << locale;  // e and a combining accent
    // An overlong form and a surrogate are no letters: a mark for each broken part.
    EXPECT_EQ(DisplayWidth("\xe0\x80\xaf"), 3) << locale;
    EXPECT_EQ(DisplayWidth("\xed\xa0\x80"), 3) << locale;
  }
  std::setlocale(LC_CTYPE, "C");
}

// The row below the first where the cursor stands after the text, as a terminal
// places it: a wide letter that does not fit the row's last column goes to the next
// row, and a full row keeps the cursor on it until the next letter.
TEST(CursorRow, FollowsTheTerminalsWrapping) {
  const Text prompt(50, 'p');
  const std::pair<Text, int> cases[] = {
      {"", 0},
      {Text(79, 'a'), 0},
      {Text(80, 'a'), 0},
      {Text(81, 'a'), 1},
      {Text(79, 'a') + kKan, 1},  // does not fit in the last column
      {Text(78, 'a') + kKan, 0},
      {Text(78, 'a') + kKan + "b", 1},
      {prompt + Text(29, 'a') + kKan + Text(79, 'b') + kJi + Text(78, 'c'), 3},
      {Text(78, 'a') + "\t\t", 0},  // a tab stops at the last column
      {Text(160, 'a'), 1},
  };
  for (const auto& [text, row] : cases) EXPECT_EQ(CursorRow(text, 80), row) << text.size();
}

TEST(IsFullPath, OnlyANameFromTheRootIsFull) {
#if defined(_WIN32)
  const std::pair<const char*, bool> cases[] = {
      {"C:\\Windows\\cmd.exe", true},
      {"c:/dos/doscmd.exe", true},
      {"\\\\server\\share\\cmd.exe", true},
      {"C:cmd.exe", false},
      {"cmd.exe", false},
      {"\\cmd.exe", false},
      {".\\cmd.exe", false},
      {"", false},
  };
#else
  const std::pair<const char*, bool> cases[] = {
      {"/bin/doscmd", true}, {"//doscmd", true},       {"doscmd", false},
      {"./doscmd", false},   {"../bin/doscmd", false}, {"", false},
  };
#endif
  for (auto [path, full] : cases) EXPECT_EQ(IsFullPath(path), full) << path;
}

TEST(FindComspec, TakesTheFirstExactEntry) {
  const char* none[] = {"PATH=/bin", "HOME=/root", nullptr};
  EXPECT_FALSE(FindComspec(none));
  const char* lower[] = {"comspec=/bin/x", "ComSpec=/bin/y", nullptr};
  EXPECT_FALSE(FindComspec(lower));
  const char* two[] = {"A=1", "COMSPEC=/first", "COMSPEC=/second", nullptr};
  EXPECT_EQ(FindComspec(two).value(), "/first");
  const char* longer[] = {"COMSPECX=/no", "COMSPEC=/yes", nullptr};
  EXPECT_EQ(FindComspec(longer).value(), "/yes");
  const char* ended[] = {"A=1", "", "COMSPEC=/after-the-end", nullptr};
  EXPECT_FALSE(FindComspec(ended));
  const char* empty[] = {"COMSPEC=", nullptr};
  EXPECT_EQ(FindComspec(empty).value(), "");
  EXPECT_FALSE(FindComspec(nullptr));
  // Windows spells it ComSpec, and looks names up in any case.
  const char* windows[] = {"Path=C:\\x", "ComSpec=C:\\Windows\\system32\\cmd.exe", nullptr};
  EXPECT_FALSE(FindComspec(windows));
  EXPECT_EQ(FindComspec(windows, true).value(), "C:\\Windows\\system32\\cmd.exe");
  const char* tooShort[] = {"COMSPE", "comspec=/z", nullptr};
  EXPECT_EQ(FindComspec(tooShort, true).value(), "/z");
}

TEST(FindPlanted, APathextExtensionInAnyCaseFirstExtensionFirst) {
  struct Case {
    std::vector<std::string> names;
    const char* pathExt;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {{"SONG.ROL", "ROL2CMF.BAT"}, ".COM;.EXE;.BAT;.CMD", "ROL2CMF.BAT"},
      {{"rol2cmf.bat"}, ".COM;.EXE;.BAT;.CMD", "rol2cmf.bat"},
      {{"Rol2Cmf.cMd", "ROL2CMF.EXE"}, ".COM;.EXE;.BAT;.CMD", "ROL2CMF.EXE"},  // as cmd.exe tries them
      {{"ROL2CMF.BAT"}, "", "ROL2CMF.BAT"},                                    // cmd.exe's own list
      {{"ROL2CMF.JS"}, ".COM;.EXE;.BAT;.CMD;.VBS;.JS", "ROL2CMF.JS"},
      {{"ROL2CMF.JS"}, "", std::nullopt},
      {{"ROL2CMF.BAT"}, ".exe;;.bat", "ROL2CMF.BAT"},
      {{"ROL2CMF.BAT.TXT", "ROL2CMF", "XROL2CMF.BAT", "ROL2CMFX.BAT", "ROL2CM.BAT"}, "", std::nullopt},
      {{}, "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindPlanted(c.names, "ROL2CMF", c.pathExt), c.found) << c.pathExt << " " << c.names.size();
  EXPECT_EQ(PlantedLine("rol2cmf.bat", "ROL2CMF"),
            "rol2cmf.bat in this folder would run in place of ROL2CMF.");
}

TEST(CommandFits, RefusesLongLinesAndNuls) {
  EXPECT_TRUE(CommandFits(""));
  EXPECT_TRUE(CommandFits(Text(122, 'a')));
  EXPECT_FALSE(CommandFits(Text(123, 'a')));
  EXPECT_FALSE(CommandFits(Text("DEL A\0B", 7)));
  // A copy line for a 54-character name is the longest that fits.
  Extensions ext;
  EXPECT_TRUE(CommandFits(CopyCommand(Text(54, 'N'), ext)));
  EXPECT_FALSE(CommandFits(CopyCommand(Text(55, 'N'), ext)));
}

TEST(InterpreterArguments, SlashCOnlyForACommand) {
  EXPECT_EQ(InterpreterArguments("/bin/i", "DIR .ROL /w"),
            (std::vector<std::string>{"/bin/i", "/C", "DIR .ROL /w"}));
  EXPECT_EQ(InterpreterArguments("/bin/i", ""), (std::vector<std::string>{"/bin/i"}));
}

}  // namespace

namespace {

TEST(DosCodeFromWindows, KeepsDosCodesAndMapsTheLaterOnes) {
  const std::pair<unsigned long, uint16_t> cases[] = {
      {0, 0},    {2, 2},    {3, 3},    {5, 5},    {15, 15}, {32, 32}, {80, 80},
      {112, 61}, {123, 3},  {206, 3},  {267, 3},  {183, 80}, {193, 11}, {1223, 31},
  };
  for (auto [err, code] : cases) EXPECT_EQ(DosCodeFromWindows(err), code) << "error " << err;
}

TEST(ConsoleKeyDecoder, GivesUtf8AndDosTwoByteKeys) {
  ConsoleKeyDecoder decoder;
  EXPECT_EQ(decoder.Take(u'a', 0x1E), "a");
  EXPECT_EQ(decoder.Take(0x0D, 0x1C), "\r");
  EXPECT_EQ(decoder.Take(0x03, 0x2E), "\x03");
  EXPECT_EQ(decoder.Take(0x00E9, 0), "\xc3\xa9");
  EXPECT_EQ(decoder.Take(0x20AC, 0), "\xe2\x82\xac");
  // F1 and Up have no character: 00h and the scan code.
  EXPECT_EQ(decoder.Take(0, 0x3B), Text("\0;", 2));
  EXPECT_EQ(decoder.Take(0, 0x48), Text("\0H", 2));
  // A pair of halves is one letter; a half alone is the replacement character.
  EXPECT_EQ(decoder.Take(0xD83C, 0), "");
  EXPECT_EQ(decoder.Take(0xDFB5, 0), "\xf0\x9f\x8e\xb5");
  EXPECT_EQ(decoder.Take(0xD83C, 0), "");
  EXPECT_EQ(decoder.Take(u'b', 0x30), "b");
  EXPECT_EQ(decoder.Take(0xDFB5, 0), "\xef\xbf\xbd");
}

TEST(LineEdit, DosTwoByteKeysDoNothing) {
  LineState line;
  const EditKeys keys;
  ApplyKey(line, "A", keys);
  for (const Text& key : {Text("\0;", 2), Text("\0H", 2), Text("\0K", 2)}) {
    EditStep step = ApplyKey(line, key, keys);
    EXPECT_EQ(step.result, EditResult::Continue);
    EXPECT_TRUE(step.echo.empty());
    EXPECT_FALSE(step.erased);
  }
  EXPECT_EQ(line.bytes, "A");
}

}  // namespace

namespace {

TEST(StreamReply, DropsTheCrBeforeLfAndKeeps254Bytes) {
  const std::pair<Text, Text> cases[] = {
      {"AB\r\n", "AB"},
      {"AB\n", "AB"},
      {"A\rB\n", "A\rB"},
      {"\r\r\n", "\r"},
      {Text(254, 'A') + "\r\n", Text(254, 'A')},
      {Text(254, 'A') + "B\n", Text(254, 'A')},
      {Text(300, 'A') + "\r\n", Text(254, 'A')},
      {"\n", ""},
  };
  for (const auto& [bytes, line] : cases) {
    StreamReply reply;
    size_t used = 0;
    while (used < bytes.size() && reply.Add(static_cast<unsigned char>(bytes[used]))) ++used;
    EXPECT_EQ(used, bytes.size() - 1) << "the LF ends the line";
    EXPECT_EQ(reply.Line(), line) << "[" << bytes << "]";
  }
}

}  // namespace
