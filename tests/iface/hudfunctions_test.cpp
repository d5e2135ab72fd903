// The HUD's shared functions: chat scripts read from files through a text buffer whose
// parser records the lines (and runs scripts from them as the chat parser does), data
// texts as formats, channel names, keyword emotes sent to a recording actor, the
// name-plate colours and the item question to a recording controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "iface/hudfunctions.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceobject.h"
#include "iface/ifacetextbuffer.h"
#include "iface/stringtreenode.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// The chat parser as far as scripts reach it: every line is kept, and the commands that
// start scripts do so as the parser's "/exec ", "/pr_action " and "/sms " do.
class hudfunctions_test_Buffer : public IFACETEXTBUFFER {
public:
    explicit hudfunctions_test_Buffer(HOSTCONTEXT* context) : IFACETEXTBUFFER(context, nullptr, 0x8000) {}

    void OnLine(const char* text, std::int32_t length) override {
        // The length must be that of the terminated text, as the parser is given both and may use
        // either.
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(text))) << text;
        const std::string line(text, static_cast<std::size_t>(length));
        // Recorded before the command is carried out, so the lines of a nested script follow the
        // command that started them in the list.
        parsed.push_back(line);
        if (line.rfind("/exec ", 0) == 0) {
            // "/exec " is 6 characters long, so the path starts at index 6. The runner is entered
            // again from within its own run, which is how the tests nest scripts.
            RunChatScript(line.c_str() + 6, 0, GetContext(), this);
        } else if (line.rfind("/pr_action ", 0) == 0) {
            // The number follows the 11 characters of "/pr_action ". "/pr_action 2" becomes "/exec
            // ini\pr_action2.ini", which goes through OnLine again and so appears in the record as
            // a line of its own. std::stoi throws if no number follows, so a test script must give
            // one.
            const std::string exec = "/exec ini\\pr_action" + std::to_string(std::stoi(line.substr(11))) + ".ini";
            OnLine(exec.c_str(), static_cast<std::int32_t>(exec.size()));
        } else if (line.rfind("/sms ", 0) == 0 && line.size() > 5) {
            // The letter is the character at index 5, and the size check above makes sure there is
            // one. A letter without a stored message does nothing.
            const auto stored = messages.find(line[5]);
            if (stored != messages.end())
                OnLine(stored->second.c_str(), static_cast<std::int32_t>(stored->second.size()));
        }
    }

    // The lines added to the buffer (the runner's messages), after the two empty records.
    std::vector<std::string> Printed() const {
        // Goes through the records of the buffer itself, whereas parsed holds what reached OnLine.
        // Keeping the two apart lets a test tell a line that ran from a message about the script.
        std::vector<std::string> texts;
        for (const IFACETEXTLINEREC* line = GetFirstLine()->GetNext()->GetNext(); line; line = line->GetNext())
            texts.emplace_back(line->GetText());
        return texts;
    }

    std::vector<std::string> parsed;
    std::map<char, std::string> messages;  // the stored short messages by letter
};

const char* const kMissing = "Missing %s!";
const char* const kRefused = "Refused";
const char* const kTooLong = "Too long";

class ChatScript : public ::testing::Test {
protected:
    void SetUp() override {
        texts = std::make_unique<TEXTRSCMGR>(&context);
        // The three texts stand under the ids the runner looks up, and are worded unlike the
        // installed ones so that a match proves that the text came from the manager. The %s takes
        // the path of the script.
        texts->AddText(1, &kMissing, HUDTEXT_ScriptMissing, 3);
        texts->AddText(1, &kRefused, HUDTEXT_ScriptRefused, 3);
        texts->AddText(1, &kTooLong, HUDTEXT_ScriptTooLong, 3);
        texts->SetLastInChain();
        context.texts = texts.get();
        buffer = std::make_unique<hudfunctions_test_Buffer>(&context);
        // The runner is global, so the one found here is kept and put back in TearDown. It has to
        // be set because ResumeChatScript reaches RunChatScript through it and not directly.
        previousRunner = GetIFACEChatScriptRunner();
        SetIFACEChatScriptRunner(RunChatScript);
    }
    void TearDown() override {
        SetIFACEChatScriptRunner(previousRunner);
        // The buffer works on the fixture's context and goes while that context and its texts are
        // still there.
        buffer.reset();
    }

    // The files are put where the relative script paths used by the tests are looked up.
    void Write(const std::string& relative, const std::string& bytes) { testfiles::WriteFile(logs / relative, bytes); }
    void Run(const char* path, std::int32_t start = 0) { RunChatScript(path, start, &context, buffer.get()); }
    // The upper bound is left out: Numbered("l", 250, 256) gives "l250" to "l255", six lines.
    static std::vector<std::string> Numbered(const char* prefix, int from, int to) {
        std::vector<std::string> lines;
        for (int i = from; i < to; ++i) lines.push_back(prefix + std::to_string(i));
        return lines;
    }

    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<hudfunctions_test_Buffer> buffer;
    IFACECHATSCRIPTRUNNER previousRunner = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(ChatScript, LinesReachTheParserLowerCasedAndCutAtTheirEnd) {
    // The written ends are a backslash and a letter in the file, not control characters. They are
    // sought in a fixed order, \r\n, then \r, then \n, and the first kind found cuts the line
    // wherever the others stand. So "a\rb\r\nc" keeps "a\rb", and "x\ny\rz" keeps "x\ny". What
    // follows the cut is dropped, not run as a line of its own.
    struct Case {
        const char* what;
        std::string bytes;
        Lines parsed;
    } cases[] = {
        {"LF ends", "Hello World\n/Team go\n", {"hello world", "/team go"}},
        {"CRLF ends: exact commands match", "/CLS\r\n+away\r\n-AWAY\r\n/quit\r\n", {"/cls", "+away", "-away", "/quit"}},
        {"a CR inside a line ends it", "left\rright\n", {"left"}},
        {"the last line without an end", "one\ntwo", {"one", "two"}},
        {"written \\n cuts", "say this\\nnot this\n", {"say this"}},
        {"written \\r\\n comes before an earlier \\r", "a\\rb\\r\\nc\n", {"a\\rb"}},
        {"written \\r comes before an earlier \\n", "x\\ny\\rz\n", {"x\\ny"}},
        {"empty lines are lines", "\n\r\nz\n", {"", "", "z"}},
    };
    for (const Case& c : cases) {
        Write("ini/script.txt", c.bytes);
        // The buffer serves each case in turn, so the record is emptied first. The printed lines
        // need no clearing here, as none of the cases may print.
        buffer->parsed.clear();
        Run("ini\\script.txt");
        EXPECT_EQ(buffer->parsed, c.parsed) << c.what;
        EXPECT_EQ(buffer->Printed(), Lines{}) << c.what;
    }
}

TEST_F(ChatScript, CommentsAndRefusedExecLinesAreNotCounted) {
    // The comment contains "/exec" as well. If the runner looked for the command before it looked
    // for the comment, the message would be printed twice.
    Write("ini/exec.txt", "// a comment naming /exec\n/exec other.txt\n");
    Run("ini\\exec.txt");
    EXPECT_EQ(buffer->parsed, Lines{}) << "nothing runs";
    EXPECT_EQ(buffer->Printed(), Lines{kRefused}) << "refused once: the comment is skipped first";

    // Counted from 0 without them: start 1 is the second plain line.
    Write("ini/count.txt", "// c\nfirst\n  /EXEC x\nsecond\n//third\nthird\n");
    buffer->parsed.clear();
    // "first" has number 0, "second" 1 and "third" 2. The indented line in capitals is still taken
    // for an exec line and gets no number, nor do the comments. Were they counted, start 1 would
    // begin at another line.
    Run("ini\\count.txt", 1);
    EXPECT_EQ(buffer->parsed, (Lines{"second", "third"}));
}

TEST_F(ChatScript, WaitingForAWorldChangeResumesWithTheNextLine) {
    Write("ini/travel.txt", "// going places\none\ntwo\n/WaitForWorldChange now\nfour\n/waitforworldchange\nsix\n");
    Run("ini\\travel.txt");
    EXPECT_EQ(buffer->parsed, (Lines{"one", "two"}));
    // The waiting line is counted although it never reaches the parser: "one" is 0, "two" 1, the
    // wait 2, and so the script goes on at 3, which is "four". The capitals and the word after the
    // command make no difference.
    EXPECT_EQ(buffer->GetPendingScriptLine(), 3) << "the fourth counted line";
    EXPECT_STREQ(buffer->GetPendingScriptPath(), "ini\\travel.txt");

    // The world change: the buffer runs the pending script through the runner, once.
    buffer->ResumeChatScript();
    EXPECT_EQ(buffer->parsed, (Lines{"one", "two", "four"}));
    // The second wait has number 4, so the next start is 5. Numbers go on counting from the top of
    // the file after a resume, or the script would start again at the wrong line.
    EXPECT_EQ(buffer->GetPendingScriptLine(), 5) << "waiting again";
    buffer->ResumeChatScript();
    EXPECT_EQ(buffer->parsed, (Lines{"one", "two", "four", "six"}));
    // -1 stands for no pending script. Running to the end leaves it there, which is why the next
    // resume adds nothing.
    EXPECT_EQ(buffer->GetPendingScriptLine(), -1);
    buffer->ResumeChatScript();
    EXPECT_EQ(buffer->parsed.size(), 4u) << "nothing pending: nothing runs";
    EXPECT_EQ(buffer->Printed(), Lines{});
}

TEST_F(ChatScript, AScriptThatCannotBeOpenedPrintsItsPath) {
    std::filesystem::create_directories(logs / "ini/folder");
    Write("outside.txt", "hello\n");
    // A folder is treated like a missing file. The last path shows that it is put in as an
    // argument: its percent signs are printed as they are and not read as conversions.
    struct Case {
        const char* path;
        const char* printed;
    } cases[] = {
        {"ini\\none.txt", "Missing ini\\none.txt!"},
        {"ini\\folder", "Missing ini\\folder!"},
        {"..\\outside.txt", "Missing ..\\outside.txt!"},
        {"\\etc\\passwd", "Missing \\etc\\passwd!"},
        {"", "Missing !"},
        {"%s%n%d", "Missing %s%n%d!"},
    };
    for (const Case& c : cases) {
        // Each case is compared with the whole list of printed lines, so the line of the case
        // before has to go.
        buffer->Clear();
        Run(c.path);
        EXPECT_EQ(buffer->Printed(), Lines{c.printed}) << c.path;
    }
    buffer->Clear();
    // A null path is printed like an empty one.
    Run(nullptr);
    EXPECT_EQ(buffer->Printed(), Lines{"Missing !"});
    EXPECT_EQ(buffer->parsed, Lines{});

    // The client's paths match files whatever their case.
    Write("ini/Mixed.TXT", "found\n");
    Run("INI\\mixed.txt");
    EXPECT_EQ(buffer->parsed, Lines{"found"});
}

TEST_F(ChatScript, AtMost256LinesRunCountedFromTheTop) {
    // Each script begins with a comment, so a limit that counted comments would come out one line
    // short.
    auto script = [](int lines) {
        std::string bytes = "// not counted\n";
        for (int i = 0; i < lines; ++i) bytes += "l" + std::to_string(i) + "\n";
        return bytes;
    };
    Write("ini/long.txt", script(300));
    Run("ini\\long.txt");
    // Of the 300 lines, numbers 0 to 255 run, and the message is printed once and not for each of
    // the 44 left over.
    EXPECT_EQ(buffer->parsed, Numbered("l", 0, 256));
    EXPECT_EQ(buffer->Printed(), Lines{kTooLong});

    buffer->parsed.clear();
    buffer->Clear();
    Run("ini\\long.txt", 250);
    // The limit belongs to the position in the file, not to the lines run in this call: from 250
    // just six are left. Otherwise a script could get past the limit by waiting and resuming.
    EXPECT_EQ(buffer->parsed, Numbered("l", 250, 256)) << "the skipped lines count too";
    EXPECT_EQ(buffer->Printed(), Lines{kTooLong});

    // A script of exactly 256 lines (comments after them) is not too long.
    Write("ini/full.txt", script(256) + "// the end\n");
    buffer->parsed.clear();
    buffer->Clear();
    // The closing comment is read when 256 lines have already run. It must not count as a further
    // line, or a script of exactly the permitted length would be reported.
    Run("ini\\full.txt");
    EXPECT_EQ(buffer->parsed, Numbered("l", 0, 256));
    EXPECT_EQ(buffer->Printed(), Lines{});
}

TEST_F(ChatScript, ALongLineGoesOnInTheNextRead) {
    const std::string line300(300, 'a');
    Write("ini/wide.txt", "WIDE " + line300 + "\nnext\n");
    Run("ini\\wide.txt");
    // The line has 305 characters, "WIDE " and 300 letters. The first read takes
    // ChatScriptReadSize of them, of which 5 are the word and its blank, and the rest of 305 -
    // ChatScriptReadSize reaches the parser as a line. The expected values follow the constant as
    // long as two reads are enough for 305 characters.
    const std::string first = "wide " + std::string(ChatScriptReadSize - 5, 'a');
    EXPECT_EQ(buffer->parsed, (Lines{first, std::string(305 - ChatScriptReadSize, 'a'), "next"}));

    // The continuation is a counted line of its own.
    buffer->parsed.clear();
    // Start 1 skips just the first piece, so the run begins in the middle of the written line.
    // Start numbers therefore count reads, not line ends.
    Run("ini\\wide.txt", 1);
    EXPECT_EQ(buffer->parsed, (Lines{std::string(305 - ChatScriptReadSize, 'a'), "next"}));
}

TEST_F(ChatScript, AScriptNeverRunsItselfAgainOrDeeperThanFour) {
    // The scripts nest through "/pr_action" because an "/exec" line written in a file is refused
    // before it reaches the parser. A refusal stops just the nested run: the script that asked
    // goes on, as "after" and "back" show. In the chain of five, four scripts are open at once and
    // the fifth is refused, so "in5" is not among the lines.
    struct Case {
        const char* what;
        std::map<int, std::string> files;  // ini\pr_action<n>.ini
        Lines parsed;
        int refused;
    } cases[] = {
        {"itself",
         {{1, "before\n/pr_action 1\nafter\n"}},
         {"before", "/pr_action 1", "/exec ini\\pr_action1.ini", "after"},
         1},
        {"a pair",
         {{1, "one\n/pr_action 2\n"}, {2, "two\n/pr_action 1\nback\n"}},
         {"one", "/pr_action 2", "/exec ini\\pr_action2.ini", "two", "/pr_action 1", "/exec ini\\pr_action1.ini",
          "back"},
         1},
        {"five deep",
         {{1, "in1\n/pr_action 2\n"},
          {2, "in2\n/pr_action 3\n"},
          {3, "in3\n/pr_action 4\n"},
          {4, "in4\n/pr_action 5\n"},
          {5, "in5\n"}},
         {"in1", "/pr_action 2", "/exec ini\\pr_action2.ini", "in2", "/pr_action 3", "/exec ini\\pr_action3.ini", "in3",
          "/pr_action 4", "/exec ini\\pr_action4.ini", "in4", "/pr_action 5", "/exec ini\\pr_action5.ini"},
         1},
    };
    for (const Case& c : cases) {
        // Files of the case before would otherwise still be there and could be run. Removing a
        // file that does not exist is no error.
        for (int n = 1; n <= 5; ++n) std::filesystem::remove(logs / ("ini/pr_action" + std::to_string(n) + ".ini"));
        for (const auto& [n, bytes] : c.files) Write("ini/pr_action" + std::to_string(n) + ".ini", bytes);
        buffer->parsed.clear();
        buffer->Clear();
        Run("ini\\pr_action1.ini");
        EXPECT_EQ(buffer->parsed, c.parsed) << c.what;
        // The list expected is the refusal repeated c.refused times.
        EXPECT_EQ(buffer->Printed(), Lines(c.refused, kRefused)) << c.what;
    }

    // A short message holding "/exec" is one more road to the same guard.
    Write("ini/sms.txt", "hi\n/sms a\n");
    // The stored message goes straight to OnLine, past the runner's own check for exec lines, so
    // what stops it here is the guard against a script that is already running.
    buffer->messages['a'] = "/exec ini\\sms.txt";
    buffer->parsed.clear();
    buffer->Clear();
    Run("ini\\sms.txt");
    EXPECT_EQ(buffer->parsed, (Lines{"hi", "/sms a", "/exec ini\\sms.txt"}));
    EXPECT_EQ(buffer->Printed(), Lines{kRefused});

    // The same file under other spellings is the same script.
    for (const char* other : {"/exec INI\\SMS.TXT", "/exec ini\\.\\sms.txt", "/exec ini\\..\\ini\\sms.txt"}) {
        buffer->messages['a'] = other;
        buffer->parsed.clear();
        buffer->Clear();
        Run("ini\\sms.txt");
        // The spelling is recorded unchanged, capitals included, because lower-casing is done to
        // lines read from a file and this one comes from the stored message. The guard thus has to
        // compare the files meant and not the texts of their paths.
        EXPECT_EQ(buffer->parsed, (Lines{"hi", "/sms a", other})) << other;
        EXPECT_EQ(buffer->Printed(), Lines{kRefused}) << other;
    }

    // Each refusal let go of the scripts it left: the first runs again, nested once more.
    Write("ini/pr_action1.ini", "again\n/pr_action 2\n");
    Write("ini/pr_action2.ini", "nested\n");
    buffer->parsed.clear();
    buffer->Clear();
    Run("ini\\pr_action1.ini");
    // Both files were part of refused chains before. Had an entry been left behind, either of them
    // would now be taken for a running script and refused.
    EXPECT_EQ(buffer->parsed, (Lines{"again", "/pr_action 2", "/exec ini\\pr_action2.ini", "nested"}));
    EXPECT_EQ(buffer->Printed(), Lines{});
}

TEST_F(ChatScript, WithoutTextsNothingIsPrintedAndWithoutABufferNothingRuns) {
    Write("ini/exec.txt", "/exec x\nline\n");
    // Both a refusal and a missing file look up a text, and without a manager there is none to
    // print. The refused line is still skipped and the script goes on with "line".
    context.texts = nullptr;
    Run("ini\\exec.txt");
    Run("ini\\none.txt");
    EXPECT_EQ(buffer->Printed(), Lines{});
    EXPECT_EQ(buffer->parsed, Lines{"line"});
    // There is nothing to compare afterwards: the call has to return without touching the null
    // buffer.
    RunChatScript("ini\\exec.txt", 0, &context, nullptr);
}

// ---- texts of the data as formats

TEST(FormatDataText, OnlyAPlainStringConversionIsFormattedTheRestIsShownAsWritten) {
    // There are two ways through. A text whose one conversion is a plain %s is formatted as a
    // whole, so "%%" turns into "%" and width and precision apply: "[%-6s]" pads "ab" to 6
    // characters. With anything else in it, the first plain %s is replaced and the rest is copied,
    // "%%" included, as in "%%s then y %x". Only one argument is ever passed, so a second
    // conversion must not be carried out.
    struct Case {
        const char* text;
        const char* argument;
        const char* shown;
    } cases[] = {
        {"Cannot open %s.", "a.txt", "Cannot open a.txt."},
        {"100%% sure: %s", "x", "100% sure: x"},
        {"[%-6s]", "ab", "[ab    ]"},
        {"[%.2s]", "abcdef", "[ab]"},
        {"no conversion", "x", "no conversion"},
        {"%s and %s", "x", "x and %s"},
        {"%d and %s", "x", "%d and x"},
        {"%n%s", "x", "%nx"},
        {"%*s", "x", "%*s"},
        {"%ls", "x", "%ls"},
        {"%s%", "x", "x%"},
        {"50%% %d", "x", "50%% %d"},
        {"%%s then %s %x", "y", "%%s then y %x"},
        {"", "x", ""},
        {"%s", nullptr, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // Filled with a mark, so a missing terminator shows up as extra characters in the
        // comparison.
        std::memset(out, '#', sizeof out);
        const std::int32_t n = FormatDataText(out, sizeof out, c.text, c.argument);
        EXPECT_STREQ(out, c.shown) << c.text;
        // The result is the length of the text shown, without its terminator.
        EXPECT_EQ(n, static_cast<std::int32_t>(std::strlen(c.shown))) << c.text;
    }
    char out[8];
    // A null text leaves an empty string and not an untouched buffer.
    FormatDataText(out, sizeof out, nullptr, "x");
    EXPECT_STREQ(out, "");
}

TEST(FormatDataText, TheTextIsCutToTheBuffer) {
    testfiles::LogFolder logs;
    const std::string argument(40, 'p');
    // One text for each way: the first is formatted as a whole, the second holds %d and is put
    // together piece by piece. Both must cut alike: of 16 bytes, 5 go to "path ", 10 to the
    // argument and the last to the terminator.
    for (const char* text : {"path %s here", "path %s and %d"}) {
        char out[16];
        std::memset(out, '#', sizeof out);
        FormatDataText(out, sizeof out, text, argument.c_str());
        EXPECT_EQ(std::string(out), "path " + std::string(10, 'p')) << text;
    }
    char one = '#';
    // With one byte there is room for the terminator alone, and the length is 0.
    EXPECT_EQ(FormatDataText(&one, 1, "%s and %d", "x"), 0);
    EXPECT_EQ(one, '\0');
    char untouched = '#';
    // Size 0 leaves no room even for the terminator, so nothing may be written.
    EXPECT_EQ(FormatDataText(&untouched, 0, "x", "x"), 0);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(FormatDataText(nullptr, 8, "x", "x"), 0);
}

// ---- channel names

class ChannelNames : public ::testing::Test {
protected:
    void SetUp() override {
        texts = std::make_unique<TEXTRSCMGR>(&context);
        for (int id : {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 650, 653, 681}) {
            names.push_back("name" + std::to_string(id));
        }
        // A second loop, so that the pointers are taken when the list has stopped growing; adding
        // to it could move the strings. The id is read back from the digits after the four letters
        // of "name".
        for (const std::string& name : names) {
            const char* text = name.c_str();
            texts->AddText(1, &text, static_cast<WORD>(std::stoi(name.substr(4))), 3);
        }
        texts->SetLastInChain();
        context.texts = texts.get();
        // GetChatChannelName is given no context and finds its texts through this global one. It
        // points into the fixture, so TearDown has to clear it.
        SetIFACEContext(&context);
    }
    void TearDown() override { SetIFACEContext(nullptr); }

    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::vector<std::string> names;
};

TEST_F(ChannelNames, EachChannelHasItsText) {
    // The channels tried from 0 to 5 take text 20 plus their number, 253 takes 27 and 254 takes
    // 28. The others, among them 128 and -1, fall back to 29, so an unknown number still gets a
    // name.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "name20"},   {1, "name21"},   {3, "name23"},  {4, "name24"},  {5, "name25"},   {6, "name29"},
        {128, "name29"}, {253, "name27"}, {254, "name28"}, {255, "name29"}, {-1, "name29"},
    };
    for (const auto& [channel, name] : cases)
        EXPECT_STREQ(GetChatChannelName(channel, 0, nullptr, 0), name) << channel;
    SetIFACEContext(nullptr);
    EXPECT_STREQ(GetChatChannelName(4, 0, nullptr, 0), "") << "no texts";
}

TEST_F(ChannelNames, TheCustomChannelAlsoGivesItsOwnNameCutToTheBuffer) {
    // The own name is text 650 plus the sub-channel, so 31 leads to 681 and is the last one valid.
    // 32 leaves the buffer alone, as does a channel other than 5. Size 5 keeps 4 characters and
    // the terminator; size 1 gives an empty string, whereas size 0 writes nothing at all.
    struct Case {
        std::int32_t channel;
        std::uint32_t sub;
        std::int32_t size;
        const char* own;  // null: the buffer stays as it was
    } cases[] = {
        {5, 0, 32, "name650"}, {5, 3, 32, "name653"}, {5, 31, 32, "name681"}, {5, 3, 5, "name"},
        {5, 3, 1, ""},         {5, 32, 32, nullptr},  {4, 3, 32, nullptr},    {5, 3, 0, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        // The marks get a terminator so that the buffer can be read as a string before the call
        // and compared afterwards.
        buffer[sizeof buffer - 1] = '\0';
        const std::string before = buffer;
        const char* name = GetChatChannelName(c.channel, c.sub, buffer, c.size);
        // The returned name depends on the channel alone, whatever became of the buffer.
        EXPECT_STREQ(name, c.channel == 5 ? "name25" : "name24");
        EXPECT_EQ(std::string(buffer), c.own ? std::string(c.own) : before) << c.channel << " " << c.sub;
    }
    // A null buffer is accepted even when a size is given with it.
    EXPECT_STREQ(GetChatChannelName(5, 3, nullptr, 32), "name25");
}

// ---- keyword emotes

class hudfunctions_test_Actor : public BASEWORLDACTOR {
public:
    hudfunctions_test_Actor() : BASEWORLDACTOR(nullptr) {}
    struct Message {
        std::uint32_t code;
        std::int32_t size;
        std::string animation;
        float duration;
    };
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        Message message{code, size, {}, 0.0f};
        // The 16 bytes hold the pointer to the animation's name at the start and the duration as a
        // float at byte 8. Copying them out with memcpy asks nothing of the alignment of the data.
        if (size == 16) {
            const char* name = nullptr;
            std::memcpy(&name, data, sizeof name);
            std::memcpy(&message.duration, static_cast<const char*>(data) + 8, sizeof message.duration);
            message.animation = name ? name : "<null>";
        } else {
            // A message of another size is the one without an animation and must not carry data
            // either.
            EXPECT_EQ(data, nullptr);
        }
        messages.push_back(message);
        return 0;
    }
    std::vector<Message> messages;
};

class ChatEmote : public ::testing::Test {
protected:
    void SetUp() override {
        keywords = STRINGTREENODE::Create();
        STRINGTREENODE::Insert(keywords, "wave", "OWAVE");
        STRINGTREENODE::Insert(keywords, "laugh", "OLAUGH");
        // The three long keywords lie around the longest word that can be matched. They are in the
        // trie, so where one of them is not found, the reading of the text is the cause and not a
        // missing entry.
        STRINGTREENODE::Insert(keywords, std::string(70, 'k').c_str(), "OSEVENTY");
        STRINGTREENODE::Insert(keywords, std::string(62, 'm').c_str(), "OSIXTYTWO");
        STRINGTREENODE::Insert(keywords, std::string(63, 'n').c_str(), "OSIXTYTHREE");
    }
    void TearDown() override { STRINGTREENODE::Free(keywords); }

    STRINGTREENODE* keywords = nullptr;
};

TEST_F(ChatEmote, TheFirstKeywordStartsItsAnimationForATenthOfASecondPerCharacter) {
    // Words are runs of letters: digits and punctuation end them, so "2wave2" matches and "waves"
    // does not. 62 letters are found with a "!" behind them, while 63 are found just at the end of
    // the text. An overlong word is passed over as a whole and the search goes on behind it, as
    // the "wave" after 70 letters shows.
    struct Case {
        std::string text;
        const char* animation;  // null: the message without data
    } cases[] = {
        {"I wave, then laugh!", "OWAVE"},
        {"LAUGH...wave", "OLAUGH"},
        {"no keywords here", nullptr},
        {"waves", nullptr},
        {"2wave2", "OWAVE"},
        {"wa ve", nullptr},
        {std::string(70, 'k'), nullptr},
        {std::string(70, 'k') + " wave", "OWAVE"},
        {"say " + std::string(62, 'M') + "!", "OSIXTYTWO"},
        {"say " + std::string(63, 'n'), "OSIXTYTHREE"},
        {"say " + std::string(63, 'n') + "!", nullptr},
    };
    for (const Case& c : cases) {
        hudfunctions_test_Actor actor;
        TriggerChatEmote(c.text.c_str(), keywords, &actor);
        // A text without a keyword sends a message as well, with size 0. Fatal, because the first
        // message is read next.
        ASSERT_EQ(actor.messages.size(), 1u) << c.text;
        const auto& message = actor.messages[0];
        EXPECT_EQ(message.code, 120u);
        if (!c.animation) {
            EXPECT_EQ(message.size, 0) << c.text;
            continue;
        }
        EXPECT_EQ(message.size, 16) << c.text;
        EXPECT_EQ(message.animation, c.animation) << c.text;
        EXPECT_FLOAT_EQ(message.duration, 0.1f * static_cast<float>(c.text.size())) << c.text;
    }
}

TEST_F(ChatEmote, NothingWithoutATrieAnActorOrAText) {
    hudfunctions_test_Actor actor;
    TriggerChatEmote("wave", nullptr, &actor);
    TriggerChatEmote("", keywords, &actor);
    TriggerChatEmote(nullptr, keywords, &actor);
    TriggerChatEmote("wave", keywords, nullptr);
    // Not even the message without data is sent here, unlike for a text that merely holds no
    // keyword.
    EXPECT_TRUE(actor.messages.empty());
}

TEST(CustomAnimStrings, NoneWithoutADatabase) { EXPECT_TRUE(ListCustomAnimStrings().empty()); }

// ---- name-plate colours

TEST(NamePlateColors, EachPickerTakesItsEntryWithChannelsAtLeastOneAndFullAlpha) {
    IFACECOLORSET set;
    // The step of 10 gives the ten colours the blues 10, 20 and so on up to 100. They all lie
    // above 1, so raising the low channels does not change them and the blue names the entry that
    // was picked.
    float next = 0.0f;
    auto distinct = [&](IFACECOLOR& colour) {
        // Red 0 and green 0.5 are raised to 1; blue tells the entries apart; alpha is not taken.
        colour = IFACECOLOR{{0.0f, 0.5f, 10.0f + next, 7.0f}};
        next += 10.0f;
        return colour.c[2];
    };
    const float veryLow = distinct(set.BBCombatLevelVeryLow), equal = distinct(set.BBCombatLevelEqual),
                higher = distinct(set.BBCombatLevelHigher), veryHigh = distinct(set.BBCombatLevelVeryHigh),
                badFS = distinct(set.BBBadFS), neutralFS = distinct(set.BBNeutralFS), goodFS = distinct(set.BBGoodFS),
                badSL = distinct(set.BBBadSL), neutralSL = distinct(set.BBNeutralSL), goodSL = distinct(set.BBGoodSL);
    SetIFACEColorSet(&set);

    // The combat pickers go by b minus a: below -25 is very low, -25 to 5 equal, 6 to 10 higher,
    // and from 11 very high. For the pair far apart the difference is 4000000000, which does not
    // fit 32 bits; wrapped around it would be -294967296 and pick the very low colour. Spiritlight
    // turns at -64 and at 0, and a sympathy other than 2 or 3 gets the good colour.
    struct Case {
        const char* what;
        // One signature for three functions: the lambdas capture nothing and so convert to plain
        // function pointers, and those that need one number ignore the second.
        void (*pick)(std::int32_t, std::int32_t, IFACECOLOR*);
        std::int32_t a, b;
        float blue;
    } cases[] = {
        {"combat -26", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); }, 30, 4, veryLow},
        {"combat -25", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); }, 30, 5, equal},
        {"combat 5", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); }, 0, 5, equal},
        {"combat 6", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); }, 0, 6, higher},
        {"combat 10", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); }, 0, 10, higher},
        {"combat 11", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); }, 0, 11, veryHigh},
        {"combat far apart", [](std::int32_t a, std::int32_t b, IFACECOLOR* c) { GetCombatLevelColor(a, b, c); },
         -2000000000, 2000000000, veryHigh},
        {"sympathy 3", [](std::int32_t k, std::int32_t, IFACECOLOR* c) { GetSympathyColor(k, c); }, 3, 0, badFS},
        {"sympathy 2", [](std::int32_t k, std::int32_t, IFACECOLOR* c) { GetSympathyColor(k, c); }, 2, 0, neutralFS},
        {"sympathy 1", [](std::int32_t k, std::int32_t, IFACECOLOR* c) { GetSympathyColor(k, c); }, 1, 0, goodFS},
        {"sympathy 4", [](std::int32_t k, std::int32_t, IFACECOLOR* c) { GetSympathyColor(k, c); }, 4, 0, goodFS},
        {"spiritlight -64", [](std::int32_t s, std::int32_t, IFACECOLOR* c) { GetSpiritlightColor(s, c); }, -64, 0, badSL},
        {"spiritlight -63", [](std::int32_t s, std::int32_t, IFACECOLOR* c) { GetSpiritlightColor(s, c); }, -63, 0, neutralSL},
        {"spiritlight -1", [](std::int32_t s, std::int32_t, IFACECOLOR* c) { GetSpiritlightColor(s, c); }, -1, 0, neutralSL},
        {"spiritlight 0", [](std::int32_t s, std::int32_t, IFACECOLOR* c) { GetSpiritlightColor(s, c); }, 0, 0, goodSL},
    };
    for (const Case& c : cases) {
        // Filled with 9, a value no case expects, so a channel left unwritten fails the
        // comparison.
        IFACECOLOR got{{9.0f, 9.0f, 9.0f, 9.0f}};
        c.pick(c.a, c.b, &got);
        EXPECT_EQ((std::vector<float>{got.c[0], got.c[1], got.c[2], got.c[3]}),
                  (std::vector<float>{1.0f, 1.0f, c.blue, 255.0f}))
            << c.what;
    }
    // The set is copied, not changed.
    EXPECT_EQ(set.BBGoodSL.c[0], 0.0f);
    EXPECT_EQ(set.BBGoodSL.c[3], 7.0f);
    // A null target must be put up with; there is no result to look at.
    GetSpiritlightColor(0, nullptr);
    // The set is a local of this test, so the global pointer to it has to be cleared before it
    // goes out of scope.
    SetIFACEColorSet(nullptr);
}

// ---- the item question

class hudfunctions_test_Controller : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    // Keeps a copy of the bytes, as the message need not outlive the call, and returns the
    // prepared answer. A size of 0 or less gives an empty copy. The other overrides return fixed
    // values and play no part in the question.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        asked.push_back({id, std::vector<std::uint8_t>(bytes, bytes + (size > 0 ? size : 0))});
        return answer;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> asked;
    bool answer = false;
};

TEST(ItemTypeUsable, TheControllerIsAskedWithTheTypeAtByteEight) {
    hudfunctions_test_Controller controller;
    controller.answer = true;
    EXPECT_TRUE(IsItemTypeUsable(&controller, 0x1234));
    controller.answer = false;
    EXPECT_FALSE(IsItemTypeUsable(&controller, 0x7ABCD));
    ASSERT_EQ(controller.asked.size(), 2u);
    // The message has 16 bytes with 162 in the first and the type at bytes 8 and 9, low byte
    // first: 0x1234 is sent as 0x34, 0x12. Of 0x7ABCD the lower 16 bits remain, 0xABCD, and the 7
    // is lost. The bytes between must be zero, so an uninitialised field would fail here.
    const std::vector<std::uint8_t> first{162, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> second{162, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(controller.asked[0].first, 108u);
    EXPECT_EQ(controller.asked[0].second, first);
    EXPECT_EQ(controller.asked[1].second, second) << "16 bits of the type";
    // Without a controller there is nobody to ask, and the answer is no.
    EXPECT_FALSE(IsItemTypeUsable(nullptr, 1));
}

}  // namespace
