#include "lister/switches.h"

#include <cstddef>

#include "lister/state_words.h"
#include "runtime/command_line.h"

namespace tolvane {
namespace {

enum class Switch {
  kHidden,
  kVisible,
  kRecorded,
  kApps,
  kForeground,
  kTitle,
  kClass,
  kProcess,
  kPid,
  kState,
  kFile,
  kCsv,
  kHandles,
  kNoHeader,
  kPos,
  kUtf8,
  kHelp
};

struct SwitchName {
  const char* name;  // lower case
  Switch which;
  bool valued;
};

const SwitchName kSwitches[] = {
    {"/hidden", Switch::kHidden, false},
    {"/visible", Switch::kVisible, false},
    {"/recorded", Switch::kRecorded, false},
    {"/apps", Switch::kApps, false},
    {"/foreground", Switch::kForeground, false},
    {"/title", Switch::kTitle, true},
    {"/class", Switch::kClass, true},
    {"/process", Switch::kProcess, true},
    {"/pid", Switch::kPid, true},
    {"/state", Switch::kState, true},
    {"/file", Switch::kFile, true},
    {"/csv", Switch::kCsv, false},
    {"/handles", Switch::kHandles, false},
    {"/nh", Switch::kNoHeader, false},
    {"/pos", Switch::kPos, false},
    {"/utf8", Switch::kUtf8, false},
    {"/?", Switch::kHelp, false},
};
constexpr std::size_t kSwitchCount = sizeof kSwitches / sizeof kSwitches[0];
static_assert(kSwitchCount == static_cast<std::size_t>(Switch::kHelp) + 1, "one name per switch");

const SwitchName* Find(const std::string& word) {
  const std::string lower = AsciiLower(word);
  for (const SwitchName& s : kSwitches)
    if (lower == s.name) return &s;
  return nullptr;
}

// 1 to 10 decimal digits of a value from 1 to 4294967295.
bool ReadPid(const std::string& text, std::uint32_t* pid) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  *pid = static_cast<std::uint32_t>(value);
  return true;
}

class Parser {
 public:
  explicit Parser(ParsedSwitches& result) : result_(result) {}

  void Take(const SwitchName& s, const std::string& spelling, const std::string* value) {
    ListOptions& o = result_.options;
    switch (s.which) {
      case Switch::kHidden:
        o.hidden = true;
        break;
      case Switch::kVisible:
        o.visible = true;
        break;
      case Switch::kRecorded:
        o.recorded = true;
        break;
      case Switch::kApps:
        o.apps = true;
        break;
      case Switch::kForeground:
        o.foreground = true;
        break;
      case Switch::kTitle:
        o.by_title = true;
        o.title = *value;
        break;
      case Switch::kClass:
        o.by_class = true;
        o.class_name = *value;
        break;
      case Switch::kProcess:
        o.by_process = true;
        o.process = *value;
        break;
      case Switch::kPid:
        o.by_pid = true;
        if (!ReadPid(*value, &o.pid)) Problem("Not a process id from 1 to 4294967295: " + *value);
        break;
      case Switch::kState: {
        const std::uint32_t word = StateWordOf(*value);
        if (word == 0) Problem("Unknown State word: " + *value);
        o.states |= word;
        // The first word that /handles can never give, as it was written.
        if ((word & kNoWindowStates) && no_window_word_.empty())
          no_window_word_ = spelling + " " + *value;
        break;
      }
      case Switch::kFile:
        o.from_file = true;
        o.file = *value;
        break;
      case Switch::kCsv:
        o.form = OutputForm::kCsv;
        break;
      case Switch::kHandles:
        o.form = OutputForm::kHandles;
        break;
      case Switch::kNoHeader:
        o.header = false;
        break;
      case Switch::kPos:
        o.pos = true;
        break;
      case Switch::kUtf8:
        o.utf8 = true;
        break;
      case Switch::kHelp:
        help_ = true;
        break;
    }
  }

  // Keeps the first problem only. A word of the command line may hold CR or LF (a launcher can
  // pass any characters); they are shown as blanks, so that the problem stays one line.
  void Problem(std::string text) {
    if (!result_.problem.empty()) return;
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    result_.problem = std::move(text);
  }

  bool help_ = false;
  std::string no_window_word_;  // "/state gone", as given; empty: none

 private:
  ParsedSwitches& result_;
};

}  // namespace

ParsedSwitches ParseSwitches(const std::vector<std::string>& words) {
  ParsedSwitches result;
  Parser parser(result);
  // The spelling each switch was given in, by Switch; empty while it was not.
  std::string given[kSwitchCount];
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const SwitchName* s = Find(word);
    if (s == nullptr) {
      parser.Problem("Unknown switch: " + word);
      continue;
    }
    std::string& spelling = given[static_cast<std::size_t>(s->which)];
    if (!spelling.empty() && s->which != Switch::kState)
      parser.Problem("Switch given twice: " + word);
    spelling = word;
    const std::string* value = nullptr;
    if (s->valued) {
      if (i + 1 == words.size()) {
        parser.Problem("Switch without its value: " + word);
        continue;
      }
      value = &words[++i];
    }
    parser.Take(*s, word, value);
  }
  if (parser.help_) {
    result.outcome = ParsedSwitches::kHelp;
    return result;
  }
  const std::string& handles = given[static_cast<std::size_t>(Switch::kHandles)];
  for (Switch other : {Switch::kCsv, Switch::kNoHeader, Switch::kPos}) {
    const std::string& spelling = given[static_cast<std::size_t>(other)];
    if (!handles.empty() && !spelling.empty())
      parser.Problem("Switches that cannot go together: " + handles + " " + spelling);
  }
  if (!handles.empty() && !parser.no_window_word_.empty())
    parser.Problem("Switches that cannot go together: " + handles + " " + parser.no_window_word_);
  if (!result.problem.empty()) result.outcome = ParsedSwitches::kUsageError;
  return result;
}

}  // namespace tolvane
