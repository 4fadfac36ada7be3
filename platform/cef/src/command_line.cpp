// Command lines with Chromium's switch rules.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <mutex>

#include "base/string_util.h"
#include "cef_command_line.h"
#include "runtime_internal.h"

namespace {

// Switch keys are stored in lower case, so lookups by name ignore case: "Foo" and "FOO" find the
// same entry.
std::wstring Lower(std::wstring s) { return base::ToLower(std::move(s)); }

// Length of the switch prefix ("--", "-" or "/"), 0 when not a switch.
size_t PrefixLength(const std::wstring& s) {
  // "--x" is checked first, so it yields 2 rather than the 1 that its leading '-' would give.
  if (s.compare(0, 2, L"--") == 0) return 2;
  if (!s.empty() && (s[0] == L'-' || s[0] == L'/')) return 1;
  return 0;
}

// argv_ is always laid out as the program, then the switches in the order they were added, then
// the plain arguments; begin_args_ marks the first plain argument.
class CommandLineImpl : public CefCommandLine {
 public:
  CommandLineImpl() { argv_.push_back(L""); }

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  // The copy takes argv_, switches_ and begin_args_, so it keeps the same switch/argument split
  // and later changes to either object do not touch the other.
  CefRefPtr<CefCommandLine> Copy() override {
    CommandLineImpl* c = new CommandLineImpl();
    c->argv_ = argv_;
    c->switches_ = switches_;
    c->begin_args_ = begin_args_;
    return c;
  }
  void InitFromArgv(int argc, const char* const* argv) override {
    std::vector<std::wstring> args;
    for (int i = 0; i < argc; ++i) args.push_back(CefString(argv[i]).ToWString());
    InitFromList(args);
  }
  void InitFromString(const CefString& command_line) override {
    std::wstring text = command_line.ToWString();
    std::vector<std::wstring> args;
    // CommandLineToArgvW takes a first token without quotes up to a blank.
    size_t start = text.find_first_not_of(L" \t");
    // An all-blank string never reaches CommandLineToArgvW, because that API returns the current
    // executable's path for an empty string; the result is a reset, empty command line.
    if (start != std::wstring::npos) {
      int n = 0;
      LPWSTR* list = CommandLineToArgvW(text.c_str() + start, &n);
      if (list) {
        for (int i = 0; i < n; ++i) args.push_back(list[i]);
        LocalFree(list);
      }
    }
    InitFromList(args);
  }
  void Reset() override {
    argv_.assign(1, L"");
    switches_.clear();
    begin_args_ = 1;
  }
  void GetArgv(std::vector<CefString>& argv) override { argv.assign(argv_.begin(), argv_.end()); }
  // Switches are written unquoted except for their value, so "--dir=a b" becomes "--dir=" plus the
  // quoted "a b". After a bare "--", every later token is quoted as a plain argument.
  CefString GetCommandLineString() override {
    std::wstring out = base::QuoteCommandLineArg(argv_[0]);
    bool parse_switches = true;
    for (size_t i = 1; i < argv_.size(); ++i) {
      const std::wstring& a = argv_[i];
      out += L' ';
      if (parse_switches && a == L"--") {
        parse_switches = false;
        out += a;
        continue;
      }
      size_t p = parse_switches ? PrefixLength(a) : 0;
      size_t eq = a.find(L'=');
      if (p && eq != std::wstring::npos) {
        out += a.substr(0, eq + 1) + base::QuoteCommandLineArg(a.substr(eq + 1));
      } else if (p) {
        out += a;
      } else {
        out += base::QuoteCommandLineArg(a);
      }
    }
    return out;
  }
  CefString GetProgram() override { return argv_[0]; }
  void SetProgram(const CefString& program) override { argv_[0] = program.ToWString(); }
  bool HasSwitches() override { return !switches_.empty(); }
  // Names are matched without a prefix: HasSwitch("foo") finds "--foo", but "--foo" is not
  // stripped here and will not match.
  bool HasSwitch(const CefString& name) override {
    return switches_.count(Lower(name.ToWString())) != 0;
  }
  CefString GetSwitchValue(const CefString& name) override {
    auto it = switches_.find(Lower(name.ToWString()));
    return it == switches_.end() ? CefString() : CefString(it->second);
  }
  void GetSwitches(SwitchMap& switches) override {
    switches.clear();
    for (const auto& s : switches_) switches[s.first] = s.second;
  }
  void AppendSwitch(const CefString& name) override { AppendSwitchWithValue(name, CefString()); }
  // A prefixed name is kept as given, and a bare one gets "--": ("Foo","1") gives
  // switches_["foo"]="1" and inserts "--Foo=1" just before the first argument. Appending the same
  // name again replaces the map value but adds a second argv_ entry.
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    std::wstring text = name.ToWString();
    size_t p = PrefixLength(text);
    std::wstring key = Lower(text.substr(p));
    // A name that is only a prefix, or is empty, adds nothing.
    if (key.empty()) return;
    switches_[key] = value.ToWString();
    std::wstring arg = (p ? text : L"--" + text);
    if (!value.empty()) arg += L"=" + value.ToWString();
    argv_.insert(argv_.begin() + begin_args_, arg);
    ++begin_args_;
  }
  bool HasArguments() override { return argv_.size() > begin_args_; }
  void GetArguments(ArgumentList& arguments) override {
    arguments.clear();
    for (size_t i = begin_args_; i < argv_.size(); ++i) {
      if (argv_[i] == L"--" && i == begin_args_ && separator_) continue;
      arguments.push_back(argv_[i]);
    }
  }
  void AppendArgument(const CefString& argument) override { argv_.push_back(argument.ToWString()); }
  void PrependWrapper(const CefString& wrapper) override {
    // The wrapper becomes argv_[0]. begin_args_ moves up by one so the same plain arguments stay
    // after it.
    if (!wrapper.empty()) argv_.insert(argv_.begin(), wrapper.ToWString()), ++begin_args_;
  }

 private:
  // Switches are moved in front of the plain arguments and keep their order. For example,
  // ["app","x","--A=1","y"] gives argv_ app, --A=1, x, y, with switches_ {"a":"1"} and begin_args_
  // 2. The first "--" is dropped, and everything after it is plain.
  void InitFromList(const std::vector<std::wstring>& args) {
    Reset();
    if (args.empty()) return;
    argv_[0] = args[0];
    bool parse_switches = true;
    std::vector<std::wstring> plain;
    for (size_t i = 1; i < args.size(); ++i) {
      const std::wstring& a = args[i];
      if (parse_switches && a == L"--") {
        parse_switches = false;
        continue;
      }
      size_t p = parse_switches ? PrefixLength(a) : 0;
      // A lone "-" or "/" fails the length test, and "-=v" gives an empty key; both are kept as
      // plain arguments.
      if (p && a.size() > p) {
        size_t eq = a.find(L'=');
        std::wstring key =
            Lower(a.substr(p, eq == std::wstring::npos ? std::wstring::npos : eq - p));
        if (!key.empty()) {
          switches_[key] = eq == std::wstring::npos ? L"" : a.substr(eq + 1);
          argv_.insert(argv_.begin() + begin_args_, a);
          ++begin_args_;
          continue;
        }
      }
      plain.push_back(a);
    }
    for (auto& a : plain) argv_.push_back(a);
  }

  std::vector<std::wstring> argv_;
  std::map<std::wstring, std::wstring> switches_;
  size_t begin_args_ = 1;
  bool separator_ = false;
  IMPLEMENT_REFCOUNTING(CommandLineImpl);
};

// The mutex guards g_global. GetGlobalCommandLine returns null until SetGlobalCommandLine has run,
// and after that it hands out the shared object itself.
std::mutex g_global_m;
CefRefPtr<CefCommandLine> g_global;

}  // namespace

void cef_internal::SetGlobalCommandLine(CefRefPtr<CefCommandLine> command_line) {
  std::lock_guard<std::mutex> l(g_global_m);
  g_global = command_line;
}

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() { return new CommandLineImpl(); }

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  std::lock_guard<std::mutex> l(g_global_m);
  return g_global;
}
