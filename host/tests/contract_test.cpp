/*
 * Holds the host to the contract in three rounds: command names must match, damaged arguments must
 * be refused with the right key named, and answers must fit their shapes. The parsed contract and
 * its shapes are made once and shared through `the_contract` and `shapes`. For arguments,
 * `ArgumentCalls` derives sample calls from a command's shapes, a `Reader` hides how that command
 * is reached, and `expect_read_as_the_contract_says` judges the failure text. For answers, helpers
 * run commands in an order where ids from earlier answers feed later calls, and one test checks
 * everything gathered. That test also demands that each contract command is either answered here
 * or listed as answered elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "command_readers.hpp"
#include "contract_shapes.hpp"
#include "notification_book.hpp"
#include "page_events.hpp"
#include "path_utilities.hpp"
#include "permissions.hpp"
#include "platform_permissions.hpp"
#include "platform_requests.hpp"
#include "router_test_support.hpp"
#include "services.hpp"
#include "settings_store.hpp"
#include "sync_album_commands.hpp"
#include "temp_dir.hpp"
#include "test_http_server.hpp"
#include "tray_requests.hpp"

// The host against contract/commands.json: the same command names, arguments read as the
// contract gives them, answers of the contract's shape.
namespace tavrin {
namespace {

using contract::Json;
using contract::Shapes;

// Parsed on the first call and kept until the program ends, so references into it stay valid. If
// reading throws, the static stays unmade and the next call tries again, which is how an
// unreadable contract surfaces in every test that needs it.
const Json& the_contract() {
  static const Json read = contract::read_contract(TAVRIN_CONTRACT_FILE);
  return read;
}

// Being a local static, this is built on first use and pulls in the contract first, so no order
// between globals matters.
const Shapes& shapes() {
  static const Shapes made(the_contract().at("types"));
  return made;
}

// Sorted because callers compare whole lists with EXPECT_EQ, where a difference in order alone
// would fail.
std::vector<std::string> contract_names(const char* side) {
  std::vector<std::string> names;
  for (const auto& [name, unused] : the_contract().at(side).items()) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// For the test lists, which are made before any test runs: an unreadable contract gives none,
// and the test of the file itself says why.
std::vector<std::string> contract_names_or_none(const char* side) {
  // An exception thrown while the parameter lists are being made would stop the whole test
  // program, not just one test.
  try {
    return contract_names(side);
  } catch (const std::exception&) {
    return {};
  }
}

// The side is chosen by the host's own rule for platform names, not by searching both. A name that
// the contract keeps on the other side, or does not have, makes `at` throw and fails the calling
// test.
const Json& command_entry(const std::string& name) {
  const char* side = is_platform_service_call(name) ? "platform" : "program";
  return the_contract().at(side).at(name);
}

// Duplicates are kept on purpose of the comparison: contract names are unique JSON keys, so a
// command that the host lists twice makes the two lists unequal.
template <class Names>
std::vector<std::string> sorted(const Names& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Goes through JSON text, so a value built as the contract's `Json` reaches the commands as the
// `nlohmann::json` they take, holding just what JSON can carry.
nlohmann::json plain(const Json& value) {
  return nlohmann::json::parse(value.dump());
}

// A token with a line break is never sent, so calls that would reach the service fail at once.
constexpr const char* kUnsendableToken = "no\nnetwork";

// Chosen by key alone. The sample calls are really run against program commands, so any argument
// called `token` must get the text that cannot be sent.
Json sample_text(const std::string& key) {
  return key == "token" ? Json(kUnsendableToken) : Json("sample");
}

TEST(ContractFile, ReadsAndEveryShapeIsKnown) {
  const Json& file = the_contract();
  for (const char* side : {"program", "platform"}) {
    ASSERT_TRUE(file.contains(side)) << side;
    for (const auto& [name, entry] : file.at(side).items()) {
      // These are ASSERTs because the lines below would throw without both entries. `args` is a
      // bare map from key to shape, so it is wrapped as an object shape before it is sampled,
      // while `answer` is a shape already.
      ASSERT_TRUE(entry.contains("args") && entry.at("args").is_object()) << name;
      ASSERT_TRUE(entry.contains("answer")) << name;
      // Making a sample visits every shape and reference once.
      EXPECT_NO_THROW((void)shapes().sample({{"object", entry.at("args")}}, true, sample_text))
          << name;
      EXPECT_NO_THROW((void)shapes().sample(entry.at("answer"), true, sample_text)) << name;
    }
  }
}

// The names the core registers, with the platform commands among them apart.
struct CoreNames {
  std::vector<std::string> program;
  std::vector<std::string> platform;
};

// Registers the commands in a fresh folder and only asks for their names; none is run. The locals
// are destroyed in reverse, registry first, then services, then the folder, so the registry does
// not outlive the services it was registered with.
CoreNames core_command_names() {
  TempDir dir;
  Services services(SyncState::open(dir.path()), dir.path() / "stores");
  CommandRegistry registry;
  register_core_commands(registry, services);
  CoreNames names;
  for (auto& name : registry.names()) {
    (is_platform_service_call(name) ? names.platform : names.program).push_back(std::move(name));
  }
  std::sort(names.program.begin(), names.program.end());
  std::sort(names.platform.begin(), names.platform.end());
  return names;
}

// Whole lists are compared, so the test fails both for a command the contract lacks and for one
// the host does not register.
TEST(ContractNames, TheProgramsCommandsAreTheContractsProgramCommands) {
  EXPECT_EQ(core_command_names().program, contract_names("program"));
}

// Three checks on platform commands: the built table equals the contract's list, the core
// registers exactly the part of it that it handles itself, and the page's window and origin are
// admitted for each name.
TEST(ContractNames, ThePlatformCommandsBuiltAreTheContractsAndOurPageMayCallThem) {
  std::vector<std::string> built;
  std::vector<std::string> core_side;
  for (const auto& command : platform_commands()) {
    built.emplace_back(command.name);
    // These four operations are the ones carried out in the core rather than by the shell. A new
    // operation handled in the core must be added here, or the comparison with the registry below
    // fails.
    if (command.op == PlatformOp::settings_store || command.op == PlatformOp::path_utility ||
        command.op == PlatformOp::page_event || command.op == PlatformOp::image_resource) {
      core_side.emplace_back(command.name);
    }
  }
  EXPECT_EQ(sorted(built), contract_names("platform"));
  EXPECT_EQ(core_command_names().platform, sorted(core_side))
      << "the core registers the settings store's and the path utilities' commands, the shell "
         "the others";
  const std::string page = std::string(config::kPageOrigin) + "/";
  for (const auto& name : contract_names("platform")) {
    // Admission depends on the window, the page's address and the command name together, so all
    // three are given as the real page would have them.
    const auto admitted = admit_platform_call(config::kPermittedWindow, page, name);
    EXPECT_TRUE(admitted.ok()) << name << ": " << (admitted ? "" : admitted.error());
  }
}

// The fuzzing harness of command arguments reads with this walk, so a command it missed would
// never be fuzzed.
TEST(ContractNames, TheFuzzingWalkReadsEveryCommandThePageCanCall) {
  const TempDir dir;
  const fuzz::CommandReaders readers(dir.path());
  std::vector<std::string> every = contract_names("program");
  const auto platform = contract_names("platform");
  every.insert(every.end(), platform.begin(), platform.end());
  // Only the right side is sorted here, so the walk has to return its names in sorted order
  // itself, program and platform commands mixed.
  EXPECT_EQ(readers.names(), sorted(every));

  // The store commands it runs leave no store files behind, "store:save" among them.
  readers.read_all({{"path", "prefs.json"}, {"key", "theme"}, {"value", "dark"}});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "stores" / "prefs.json"));
}

// ---- the shapes themselves: a checker that lets everything through would prove nothing

TEST(ContractShapes, TellWhatFitsAndWhereWhatDoesNotFit) {
  // Uses a type table of its own with a single named type, so the checker is proved without
  // relying on the contract file.
  const Shapes local(Json::parse(R"({"Point": {"object": {"x": "integer", "y": "integer"}}})"));
  struct Case {
    const char* shape;
    const char* value;
    const char* mismatch;  // nullptr: fits
  };
  // Each row holds a shape, a value and the full expected text. The text starts at `answer` and
  // adds the path to the misfit: in {"p": {"x": 1, "y": true}} the bad value is at `answer/p/y`,
  // and in [1, "2"] at `answer/1`. The rows also pin down that an optional key may be absent but
  // not null, that null needs `nullable`, and that unknown keys are refused.
  const Case cases[] = {
      {R"("string")", R"("a")", nullptr},
      {R"("string")", "1", R"(answer: expected a string, found 1)"},
      {R"({"string": {"minLength": 1}})", R"("")",
       R"(answer: expected at least 1 characters, found "")"},
      {R"("integer")", "-3", nullptr},
      {R"("integer")", "1.5", "answer: expected an integer, found 1.5"},
      {R"({"integer": {"min": 1, "max": 8}})", "9",
       "answer: expected an integer in bounds, found 9"},
      {R"("boolean")", "null", "answer: expected a boolean, found null"},
      {R"("null")", "false", "answer: expected null, found false"},
      {R"("json")", R"({"any": [1]})", nullptr},
      {R"("never")", "null", "answer: expected no answer at all, found null"},
      {R"({"enum": ["a", "b"]})", R"("b")", nullptr},
      {R"({"enum": ["a", "b"]})", R"("c")", R"(answer: expected one of ["a","b"], found "c")"},
      {R"({"array": "integer"})", "[1, 2]", nullptr},
      {R"({"array": "integer"})", R"([1, "2"])", R"(answer/1: expected an integer, found "2")"},
      {R"({"array": "string", "min": 1, "max": 2})", "[]", "answer: a list of 0 is out of bounds"},
      {R"({"tuple": ["string", "json"]})", R"(["k", null])", nullptr},
      {R"({"tuple": ["string", "json"]})", R"(["k"])",
       "answer: expected a list of 2, found [\"k\"]"},
      {R"({"ref": "Point"})", R"({"x": 1, "y": 2})", nullptr},
      {R"({"ref": "Point"})", R"({"x": 1})", "answer: `y` is missing"},
      {R"({"ref": "Point"})", R"({"x": 1, "y": 2, "z": 3})", "answer: `z` is not in the contract"},
      {R"({"object": {"p": {"ref": "Point"}}})", R"({"p": {"x": 1, "y": true}})",
       "answer/p/y: expected an integer, found true"},
      {R"({"object": {"a": {"optional": "string"}}})", "{}", nullptr},
      {R"({"object": {"a": {"optional": "string"}}})", R"({"a": null})",
       "answer/a: expected a string, found null"},
      {R"({"nullable": "string"})", "null", nullptr},
      {R"({"anyOf": ["string", {"array": "string"}]})", R"(["a"])", nullptr},
      {R"({"anyOf": ["string", {"array": "string"}]})", "3",
       R"(answer: expected one of ["string",{"array":"string"}], found 3)"},
  };
  for (const auto& c : cases) {
    const auto mismatch = local.mismatch(Json::parse(c.value), Json::parse(c.shape));
    if (c.mismatch == nullptr) {
      EXPECT_FALSE(mismatch) << c.shape << " " << c.value << ": " << mismatch.value_or("");
    } else {
      // `value_or("fits")` gives a value that was wrongly let through a readable text to compare,
      // so the failure shows "fits" beside the expected mismatch.
      EXPECT_EQ(mismatch.value_or("fits"), c.mismatch) << c.shape << " " << c.value;
    }
  }
}

// The argument tests rest on these generators: if a sample did not fit, or a wrong value did,
// those tests would blame the commands for faults of the generator.
TEST(ContractShapes, SamplesFitAndWrongValuesDoNot) {
  const Json shape = Json::parse(R"({"object": {
      "n": {"integer": {"min": 2, "max": 8}},
      "names": {"array": {"string": {"minLength": 3}}, "min": 2, "max": 3},
      "only": {"enum": ["all", "changed"]},
      "limit": {"optional": {"nullable": "integer"}}}})");
  const Shapes none(Json::object());
  // With optional keys included, `n` takes its lower bound 2, the list gets its minimum of two
  // items, the enum gives its first value, and `limit` gets a number rather than null although it
  // is nullable.
  const Json full = none.sample(shape, true, sample_text);
  EXPECT_EQ(full, Json::parse(R"({"n": 2, "names": ["sample", "sample"], "only": "all",
                                  "limit": 1})"));
  // Without optional keys just `limit` goes; the required keys keep the same values.
  EXPECT_EQ(none.sample(shape, false, sample_text),
            Json::parse(R"({"n": 2, "names": ["sample", "sample"], "only": "all"})"));
  EXPECT_FALSE(none.mismatch(full, shape));
  for (const auto& [key, field] : shape.at("object").items()) {
    Json wrong = full;
    // One key is spoiled at a time while the others stay valid, so a mismatch can come only from
    // that key. `value()` throws if the generator has no wrong value for a field, so each field
    // used here must have one.
    wrong[key] = none.wrong_type(field).value();
    EXPECT_TRUE(none.mismatch(wrong, shape)) << key;
    for (const auto& past : none.past_bounds(field, sample_text)) {
      wrong[key] = past;
      EXPECT_TRUE(none.mismatch(wrong, shape)) << key << " " << past.dump();
    }
  }
  // For bounds 2 to 8 the values are 1 and 9, one step outside on each side.
  EXPECT_EQ(none.past_bounds(shape.at("object").at("n"), sample_text), (std::vector<Json>{1, 9}));
}

// ---- arguments

// Keys the host reads leniently: a value of another type counts as none.
const std::set<std::pair<std::string, std::string>> kLenientKeys = {
    {"dialog:open", "/options"},
    {"dialog:save", "/options"},
    {"dialog:open", "/options/title"},
};

// One call to make: arguments that must be read, or that must be refused as arguments with a
// text naming one of `may_name` (the key itself or one holding it).
struct ArgumentCall {
  // Describes the change made to the sample; used only in failure messages.
  std::string what;
  Json args;
  // Empty marks a call whose arguments must be read. Otherwise the keys run from the outermost to
  // the damaged one, and the host may name any of them.
  std::vector<std::string> may_name;
};

// Peels off `optional`, `nullable` and references in whatever order they are nested, resolving
// again after each layer because a reference may lead to another wrapper. For example {"optional":
// {"nullable": "integer"}} ends at "integer". The result refers into existing JSON and is not a
// copy. A shape given as plain text ends the loop, since `contains` is false for anything but an
// object.
const Json& unwrapped(const Json& shape) {
  const Json* at = &shapes().resolve(shape);
  while (at->contains("optional") || at->contains("nullable")) {
    at = &shapes().resolve(at->contains("optional") ? at->at("optional") : at->at("nullable"));
  }
  return *at;
}

// Builds its list in the constructor: two calls that must be read, then for each key, at any depth
// that `visit` enters, copies of the full sample with just that key missing, of the wrong type or
// out of bounds. Since the rest of such a call is valid, a refusal must be about that key.
class ArgumentCalls {
 public:
  ArgumentCalls(std::string command, const Json& arg_shapes)
      : command_(std::move(command)), full_(shapes().sample_object(arg_shapes, true, sample_text)) {
    calls_.push_back({"every key", full_, {}});
    calls_.push_back(
        {"only the required keys", shapes().sample_object(arg_shapes, false, sample_text), {}});
    // Starts at the empty pointer, which stands for the whole argument object. `visit` reads
    // `command_` and `full_`, so both have to be set before this call.
    visit(arg_shapes, Json::json_pointer(), {});
  }
  const std::vector<ArgumentCall>& calls() const { return calls_; }

 private:
  // `keys` are the fields of the object found at `at` inside the full sample, and `outer` the key
  // names passed on the way there. For a key `title` inside `options`, the pointer is
  // /options/title and the accepted names are `options` and `title`.
  void visit(const Json& keys, const Json::json_pointer& at,
             const std::vector<std::string>& outer) {
    for (const auto& [key, shape] : keys.items()) {
      const auto pointer = at / key;
      auto named = outer;
      named.push_back(key);
      // Leaving out an optional key is allowed, so it makes no failing call; the call with only
      // the required keys covers that case.
      if (!shapes().is_optional(shape)) {
        Json args = full_;
        // The parent is found even below an optional or nullable key, because `full_` was sampled
        // with the optional keys and with real values in place of null.
        args.at(at).erase(key);
        calls_.push_back({"without " + pointer.to_string(), args, named});
      }
      const auto wrong = shapes().wrong_type(shape);
      // Some shapes have no wrong value, and then no call is made. Lenient keys are matched by
      // command and full pointer, and are excused from the wrong type only: the calls for a
      // missing or out-of-bounds value are still made.
      if (wrong && !kLenientKeys.contains({command_, pointer.to_string()})) {
        Json args = full_;
        args[pointer] = *wrong;
        calls_.push_back({pointer.to_string() + " = " + wrong->dump(), args, named});
      }
      // Each value gets its own copy of the full sample, so an integer bounded on both sides gives
      // two calls, one below and one above.
      for (const auto& past : shapes().past_bounds(shape, sample_text)) {
        Json args = full_;
        args[pointer] = past;
        calls_.push_back({pointer.to_string() + " = " + past.dump(), args, named});
      }
      // Wrappers are removed first, so an optional object is entered just like a required one.
      // Only objects and lists of objects are entered, not the branches of `anyOf` or `tuple`.
      const Json& inner = unwrapped(shape);
      if (inner.contains("object")) visit(inner.at("object"), pointer, named);
      if (inner.contains("array") && unwrapped(inner.at("array")).contains("object")) {
        // Only the first item of a list is damaged, which relies on the sample holding at least
        // one. The index goes into the pointer but not into the accepted names: for a list `files`
        // of objects with a `path`, the pointer is /files/0/path and the names are `files` and
        // `path`.
        visit(unwrapped(inner.at("array")).at("object"), pointer / std::size_t{0}, named);
      }
    }
  }

  std::string command_;
  // The valid starting point of the damaged calls. It is copied for each one and not changed after
  // construction, so damage never adds up.
  Json full_;
  std::vector<ArgumentCall> calls_;
};

// The opening of the text that the host gives when it refuses arguments, up to and including the
// quote before the key.
constexpr std::string_view kArgumentFailure = "invalid args `";

// The key an argument failure names, or nothing for any other text.
std::optional<std::string> named_key(const std::string& failure, const std::string& command) {
  if (!failure.starts_with(kArgumentFailure)) return std::nullopt;
  const auto end = failure.find('`', kArgumentFailure.size());
  if (end == std::string::npos) return std::nullopt;
  // Keeps the closing quote, so the check below covers everything between key and reason. In
  // "invalid args `path` for command `read_file`: missing" the prefix has 14 characters and the
  // closing quote is at 18, so the key is the 4 characters from 14, `path`. A failure that names
  // another command counts as no argument failure.
  const std::string rest = failure.substr(end);
  if (!rest.starts_with("` for command `" + command + "`: ")) return std::nullopt;
  return failure.substr(kArgumentFailure.size(), end - kArgumentFailure.size());
}

// Reads or runs one command: its failure text, or empty when it succeeded.
using Reader = std::function<std::string(const nlohmann::json& args)>;

// Judges only whether the arguments were refused, not whether the command worked, because samples
// name files, jobs and ids that need not exist.
void expect_read_as_the_contract_says(const std::string& command, const Reader& read) {
  const Json& arg_shapes = command_entry(command).at("args");
  const ArgumentCalls calls(command, arg_shapes);
  for (const auto& call : calls.calls()) {
    const std::string failure = read(plain(call.args));
    const auto key = named_key(failure, command);
    // Good arguments may still end in failure, as long as the text is not an argument refusal.
    // Damaged ones must end in a refusal that names an accepted key; success or any other failure
    // text fails the test.
    if (call.may_name.empty()) {
      EXPECT_FALSE(key) << command << " (" << call.what << ") " << call.args.dump()
                        << " is refused: " << failure;
    } else {
      const bool names_the_key =
          key && std::find(call.may_name.begin(), call.may_name.end(), *key) != call.may_name.end();
      EXPECT_TRUE(names_the_key) << command << " (" << call.what << ") " << call.args.dump()
                                 << " answers: " << (failure.empty() ? "success" : failure);
    }
  }
}

class ProgramArguments : public testing::TestWithParam<std::string> {};

TEST_P(ProgramArguments, AreReadAsTheContractSays) {
  // One state serves all the calls for a command, so a later call may meet what an earlier one
  // left behind.
  OpenState s;
  expect_read_as_the_contract_says(GetParam(), [&](const nlohmann::json& args) {
    const auto answer = s(GetParam(), args);
    // Given a text of its own, which `named_key` does not take for a refusal, so each damaged call
    // to an unregistered command fails and says why.
    if (answer.outcome == RouteOutcome::unknown_command) return std::string("unknown command");
    return answer.outcome == RouteOutcome::success ? std::string() : answer.text;
  });
  // A run that the calls started ends with the test.
  s.commands.runs().close();
}

// GoogleTest allows only letters, digits and underscores in parameter names, so `dialog:open`
// becomes `dialog_open`. Two commands that differ only in `:` against `_` would clash, as these
// names must be unique.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), ':', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Contract, ProgramArguments,
                         testing::ValuesIn(contract_names_or_none("program")), test_name);

template <class Value>
std::string failure_of(const Result<Value>& read) {
  // Follows the `Reader` convention, in which an empty text means success.
  return read ? std::string() : read.error();
}

// The platform operations whose arguments are read without GTK, by operation.
std::map<std::string, Reader, std::less<>> platform_readers(SettingsStores& stores) {
  std::map<std::string, Reader, std::less<>> readers;
  readers["dialog:open"] = [](const nlohmann::json& args) {
    return failure_of(read_open_dialog_request(args));
  };
  readers["dialog:save"] = [](const nlohmann::json& args) {
    return failure_of(read_save_dialog_request(args));
  };
  for (const char* command : {"dialog:message", "dialog:ask", "dialog:confirm"}) {
    // Captures the pointer by value; it points to a string literal, so it stays valid after the
    // loop and this function have ended.
    readers[command] = [command](const nlohmann::json& args) {
      return failure_of(read_message_dialog_request(command, args));
    };
  }
  readers["notification:notify"] = [](const nlohmann::json& args) {
    return failure_of(read_notification_request(args));
  };
  readers["notification:cancel"] = [](const nlohmann::json& args) {
    return failure_of(read_notification_cancel(args));
  };
  for (const char* command : {"keyring:get", "keyring:set", "keyring:delete"}) {
    readers[command] = [command](const nlohmann::json& args) {
      return failure_of(read_keyring_request(command, args));
    };
  }
  readers["window:set_close_question"] = [](const nlohmann::json& args) {
    return failure_of(read_close_question(args));
  };
  readers["process:exit"] = [](const nlohmann::json& args) {
    return failure_of(read_exit_code(args));
  };
  readers["window:monitor_from_point"] = [](const nlohmann::json& args) {
    return failure_of(read_screen_point(args));
  };
  readers["http:fetch"] = [](const nlohmann::json& args) { return refuse_http_fetch(args); };
  readers["tray:set_menu"] = [](const nlohmann::json& args) {
    return failure_of(read_tray_menu(args));
  };
  readers["tray:set_icon"] = [](const nlohmann::json& args) {
    return failure_of(read_tray_icon(args));
  };
  for (const char* command : {"tray:set_title", "tray:set_tooltip"}) {
    readers[command] = [command](const nlohmann::json& args) {
      return failure_of(read_tray_text(command, args));
    };
  }
  readers["tray:set_visible"] = [](const nlohmann::json& args) {
    return failure_of(read_tray_visible(args));
  };
  for (const char* command : {"http:fetch_read_body", "http:fetch_cancel"}) {
    readers[command] = [command](const nlohmann::json& args) {
      return refuse_http_request_call(command, args);
    };
  }
  readers["notification:create_channel"] = [](const nlohmann::json& args) {
    // A new book for each call, so the outcome depends on the arguments alone and not on channels
    // or action types from an earlier call.
    NotificationBook book;
    return failure_of(book.create_channel(args));
  };
  readers["notification:delete_channel"] = [](const nlohmann::json& args) {
    NotificationBook book;
    return failure_of(book.delete_channel(args));
  };
  readers["notification:register_action_types"] = [](const nlohmann::json& args) {
    NotificationBook book;
    return failure_of(book.register_action_types(args));
  };
  readers["notification:remove_active"] = [](const nlohmann::json& args) {
    return failure_of(read_notification_ids(args));
  };
  for (const auto& name : contract_names("platform")) {
    // These commands are read by the handlers registered in the core, so they are tested by
    // running them through a registry. A new core command outside the three prefixes has to be
    // named here to get a reader.
    const bool in_core = name.starts_with("path:") || name.starts_with("event:") ||
                         name.starts_with("image:") || name == "resources:close" ||
                         name == "app:listen" || name == "app:unlisten";
    if (!in_core) continue;
    readers[name] = [name](const nlohmann::json& args) {
      // Folder, services and registry are made afresh for every call, so nothing an earlier call
      // left in them is seen. That costs time but makes the order of the calls irrelevant.
      TempDir dir;
      Services services(SyncState::open(dir.path()), dir.path() / "stores");
      CommandRegistry registry;
      register_core_commands(registry, services);
      return failure_of(call_and_wait(registry, name, args));
    };
  }
  for (const auto& name : contract_names("platform")) {
    if (!name.starts_with("store:")) continue;
    // Holds `stores` by reference, so the returned map must not outlive it. The operation is the
    // name after the colon, `store:get` giving `get`, and is copied into the reader. Unlike the
    // core readers, these share one set of stores across calls.
    readers[name] = [&stores,
                     operation = name.substr(name.find(':') + 1)](const nlohmann::json& args) {
      return failure_of(stores.call(operation, args));
    };
  }
  return readers;
}

class PlatformArguments : public testing::TestWithParam<std::string> {};

// Operations without a reader here take no arguments at all.
TEST_P(PlatformArguments, AreReadAsTheContractSays) {
  // Declared before the stores and the readers, so the folder is destroyed last.
  TempDir dir;
  SettingsStores stores(dir.path());
  const auto readers = platform_readers(stores);
  const auto reader = readers.find(GetParam());
  if (reader == readers.end()) {
    // Catches a forgotten reader: once the contract gives such a command an argument, this fails
    // until `platform_readers` covers it.
    EXPECT_EQ(command_entry(GetParam()).at("args"), Json::object()) << GetParam();
    return;
  }
  expect_read_as_the_contract_says(GetParam(), reader->second);
}

INSTANTIATE_TEST_SUITE_P(Contract, PlatformArguments,
                         testing::ValuesIn(contract_names_or_none("platform")), test_name);

// ---- answers

// Commands whose answers no test here can bring about: the service's or the desktop's.
const std::set<std::string, std::less<>> kAnswersMadeElsewhere = {
    "app:name",
    "app:version",
    "app:identifier",
    "window:title",
    "window:inner_size",
    "window:outer_position",
    "window:is_maximized",
    "window:toggle_maximize",
    "app:shell_version",
    "app:package_type",
    "app:supports_multiple_windows",
    "window:theme",
    "window:outer_size",
    "window:inner_position",
    "window:scale_factor",
    "window:is_visible",
    "window:is_focused",
    "window:is_enabled",
    "window:is_minimized",
    "window:is_fullscreen",
    "window:is_decorated",
    "window:is_resizable",
    "window:is_maximizable",
    "window:is_minimizable",
    "window:is_closable",
    "window:is_always_on_top",
    "window:current_monitor",
    "window:primary_monitor",
    "window:available_monitors",
    "window:monitor_from_point",
    "window:cursor_position",
    "window:all_windows",
    "webview:all_webviews",
    "webview:size",
    "webview:position",
    "webview:toggle_devtools",
    "window:set_close_question",
    "dialog:open",
    "dialog:save",
    "dialog:message",
    "dialog:ask",
    "dialog:confirm",
    "notification:notify",
    "notification:permission",
    "notification:cancel",
    "http:fetch",
    "notification:request_permission",
    "notification:is_permission_granted",
    "notification:create_channel",
    "notification:delete_channel",
    "notification:list_channels",
    "notification:register_action_types",
    "notification:pending",
    "notification:active",
    "notification:remove_active",
    "notification:remove_all_active",
    "http:fetch_read_body",
    "http:fetch_cancel",
    "process:exit",
    "process:restart",
    "keyring:get",
    "keyring:set",
    "keyring:delete",
    "updater:check",
    "updater:download",
    "updater:install",
    "updater:download_and_install",
    "tray:set_menu",
    "tray:set_icon",
    "tray:set_title",
    "tray:set_tooltip",
    "tray:set_visible",
    "tray:remove",
    "tray:state",
    "tray:next_events",
    // Their answers hold the tray host's presence; the page's typed call checks them.
    "get_desktop_options",
    "set_desktop_options",
};

// One answer of one call. A command may occur many times, with answers to different situations.
struct Answered {
  std::string command;
  Json answer;
};

// The path lies in a folder that does not exist, so the upload fails on reading the file and has
// nothing to send.
Json file_to_upload(const std::string& name) {
  return {{"path", "/nonexistent/" + name},
          {"filename", name},
          {"albumId", "album"},
          {"modifiedAt", "2026-01-01T00:00:00Z"},
          {"size", 10}};
}

std::vector<Answered> program_answers(const TempDir& dir) {
  OpenState s;
  std::vector<Answered> answers;
  // Keeps the answer for the shape check and also returns it, so that later calls can use ids the
  // host has made.
  const auto ok = [&](const std::string& command, const Json& args) {
    Json answer = Json::parse(s.ok(command, plain(args)).dump());
    answers.push_back({command, answer});
    return answer;
  };
  const std::string folder = dir.mkdir("photos").string();
  const std::string image = dir.write("photos/a.png", "abc").string();
  // Both folders are chosen before any command runs; the paths given to the commands below all lie
  // under one of them.
  s.choose(folder);
  s.choose("/nonexistent");
  dir.write("photos/trip/b.jpg", "xy");

  ok("scan_folder", {{"path", folder}});
  ok("read_file", {{"path", image}});
  // Most calls below need this job's id, so it comes before them and the job is removed only at
  // the very end.
  const Json job =
      ok("add_sync_job", {{"localPath", folder}, {"albumId", "album"}, {"folderName", "F"}});
  ok("link_sync_job", {{"localPath", folder}, {"albumId", "album"}, {"folderName", "F"}});
  ok("get_sync_jobs", Json::object());
  ok("start_sync", {{"jobId", job.at("id")}});
  ok("get_sync_log", {{"jobId", job.at("id")}, {"limit", 10}});
  // One file is recorded as synced with a `remoteId`, the next as failed with an `error`, so the
  // listings that follow have both kinds to report. The sizes match the files written above: "abc"
  // is 3 bytes and "xy" is 2.
  ok("record_sync_file", {{"jobId", job.at("id")},
                          {"path", image},
                          {"filename", "a.png"},
                          {"modifiedAt", "2026-01-01T00:00:00Z"},
                          {"size", 3},
                          {"status", "synced"},
                          {"remoteId", "r1"}});
  ok("record_sync_file", {{"jobId", job.at("id")},
                          {"path", folder + "/trip/b.jpg"},
                          {"filename", "b.jpg"},
                          {"modifiedAt", "2026-01-01T00:00:00Z"},
                          {"size", 2},
                          {"status", "failed"},
                          {"error", "Upload failed"}});
  ok("get_sync_files", {{"jobId", job.at("id")}});
  ok("scan_sync_files", {{"jobId", job.at("id")}, {"only", "changed"}});
  ok("link_and_scan_sync_files",
     {{"localPath", folder}, {"albumId", "album"}, {"folderName", "F"}, {"only", "failed"}});
  // An id with no upload behind it must still get an answer of the contract's shape.
  ok("cancel_upload", {{"uploadId", "nothing running"}});
  // Starts the run that the two following commands name by its `runId`, so it must come before
  // them.
  ok("start_sync_uploads", {{"runId", "run"},
                            {"token", kUnsendableToken},
                            {"parallel", 2},
                            {"jobId", job.at("id")},
                            {"files", {file_to_upload("c.png")}},
                            {"complete", false}});
  ok("add_sync_uploads", {{"runId", "run"}, {"files", {file_to_upload("d.png")}}});
  // Unreadable files end at once; the bound only keeps a fault from hanging the test.
  for (int news = 0; news < 100; ++news) {
    // Each round is kept as an answer of its own, so the news given along the way is checked as
    // well as the last one.
    if (ok("next_sync_uploads", {{"runId", "run"}}).at("done") == true) break;
  }
  ok("create_sync_folders", {{"token", kUnsendableToken},
                             {"names", {"A", "B"}},
                             {"mainAlbumId", "album"},
                             {"parentId", "album"}});
  ok("remove_sync_job", {{"jobId", job.at("id")}});
  return answers;
}

// The album commands' answers to what the service may say: they read its answer, never pass it on.
std::vector<Answered> album_answers() {
  std::vector<Answered> answers;
  // Even the service's refusals and incomplete data below are expected to give a successful
  // result, whose text is then parsed and kept for the shape check.
  const auto keep = [&](const char* command, const Result<std::string>& answer) {
    EXPECT_TRUE(answer.ok()) << command << ": " << (answer ? "" : answer.error());
    if (answer) answers.push_back({command, Json::parse(answer.value())});
  };
  // Three cases: a list mixing a good folder with items lacking an id or a name or not being
  // objects, an answer without the list, and a refusal sent with status 200.
  for (const char* said : {
           R"({"success": true, "data": {"folders": [{"id": 4, "name": "Trip"}, {"name": "no id"},
                                                    {"id": "5"}, 7]}})",
           R"({"success": true, "data": {}})",
           R"({"success": false, "message": "no"})",
       }) {
    OneRequestServer server(200, said);
    keep("view_sync_album", view_album_at(server.url(), "t", "7", 1, 50));
  }
  // The same idea for a new folder: one with an id, one without, and a refusal.
  for (const char* said : {
           R"({"success": true, "data": {"folder": {"id": 41}}})",
           R"({"success": true, "data": {"folder": {}}})",
           R"({"success": false})",
       }) {
    OneRequestServer server(200, said);
    keep("create_sync_folder", create_folder_at(server.url(), "t", "F", "7", "7"));
  }
  return answers;
}

std::vector<Answered> core_platform_answers(const TempDir& dir) {
  Services services(SyncState::open(dir.path()), dir.path() / "stores");
  CommandRegistry registry;
  register_core_commands(registry, services);
  std::vector<Answered> answers;
  // Returns a copy, because `answers` grows with later calls and may move its elements. After a
  // failure it returns null, on which the later `at("rid")` throws and ends the test.
  const auto ok = [&](const char* command, const Json& args) {
    auto answer = call_and_wait(registry, command, plain(args));
    EXPECT_TRUE(answer.ok()) << command << ": " << (answer ? "" : answer.error());
    if (!answer) return Json();
    answers.push_back({command, Json::parse(answer.value())});
    return answers.back().answer;
  };
  ok("path:resolve_directory", {{"directory", "appData"}});
  ok("path:resolve", {{"paths", {"a", "../b"}}});
  ok("path:join", {{"paths", {"/a", "b"}}});
  for (const char* command :
       {"path:normalize", "path:dirname", "path:basename", "path:extname", "path:is_absolute"}) {
    ok(command, {{"path", "/a/b.png"}});
  }
  const Json id = ok("event:listen", {{"event", "done"}});
  ok("event:emit", {{"event", "done"}, {"payload", {{"n", 1}}}});
  ok("event:emit_to", {{"target", "main"}, {"event", "done"}});
  // Takes the id that listening returned, so the listener must be made first; the app pair below
  // works the same way.
  ok("event:unlisten", {{"event", "done"}, {"id", id}});
  const Json app_id = ok("app:listen", {{"event", "focus"}});
  ok("app:unlisten", {{"event", "focus"}, {"id", app_id}});
  // Two pixels by one at four bytes each make the 8 bytes given. The `rid` in the answer is what
  // the next three calls use, and closing comes last because it gives the resource up.
  const Json image =
      ok("image:from_rgba", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}});
  ok("image:size", {{"rid", image.at("rid")}});
  ok("image:rgba", {{"rid", image.at("rid")}});
  ok("resources:close", {{"rid", image.at("rid")}});
  // A GIF of one red pixel.
  const std::vector<std::uint8_t> gif = {71, 73, 70, 56, 57, 97,  1, 0, 1, 0, 128, 0, 0, 255, 0,
                                         0,  0,  0,  0,  33, 249, 4, 1, 0, 0, 0,   0, 0, 44,  0,
                                         0,  0,  0,  1,  0,  1,   0, 0, 2, 2, 68,  1, 0, 59};
  ok("image:from_bytes", {{"bytes", gif}});
  // Writes the same bytes to a file, so reading from bytes and from a path are tried on one image.
  const auto file = dir.write("icon.gif", std::string(gif.begin(), gif.end()));
  ok("image:from_path", {{"path", file.string()}});
  return answers;
}

// The calls run in an order that gives each something to work on, all on one store file named in
// `ok`.
std::vector<Answered> store_answers(const TempDir& dir) {
  SettingsStores stores(dir.path());
  std::vector<Answered> answers;
  // Takes the arguments by value because it adds the store's path to them before the call.
  const auto ok = [&](const std::string& command, Json args) {
    args["path"] = "settings.json";
    auto answer = stores.call(command.substr(command.find(':') + 1), plain(args));
    EXPECT_TRUE(answer.ok()) << command << ": " << (answer ? "" : answer.error());
    if (answer) answers.push_back({command, Json::parse(answer.value().dump())});
  };
  ok("store:load", Json::object());
  ok("store:set", {{"key", "a"}, {"value", 1}});
  // A nested object holding a list with a boolean and null, so that structured values have to pass
  // through the store too. It also remains once `a` is deleted below.
  ok("store:set", {{"key", "b"}, {"value", {{"nested", {true, nullptr}}}}});
  // Deleting comes last, so `get` and `has` still find `a`.
  for (const char* command : {"store:get", "store:has", "store:delete"})
    ok(command, {{"key", "a"}});
  // The listings come before `clear` and `reset`, while `b` is still there to list, and saving
  // comes before reloading.
  for (const char* command : {"store:keys", "store:values", "store:entries", "store:length",
                              "store:save", "store:reload", "store:clear", "store:reset"}) {
    ok(command, Json::object());
  }
  return answers;
}

TEST(ContractAnswers, FitTheirShapesForEveryCommandThatCanRunHere) {
  TempDir dir;
  auto answers = program_answers(dir);
  for (auto& answer : store_answers(dir)) answers.push_back(std::move(answer));
  for (auto& answer : album_answers()) answers.push_back(std::move(answer));
  for (auto& answer : core_platform_answers(dir)) answers.push_back(std::move(answer));

  std::set<std::string, std::less<>> answered;
  // Every gathered answer is checked, so a command that was called several times must fit its
  // shape each time.
  for (const auto& [command, answer] : answers) {
    answered.insert(command);
    const auto mismatch = shapes().mismatch(answer, command_entry(command).at("answer"));
    EXPECT_FALSE(mismatch) << command << " answered " << answer.dump() << ": "
                           << mismatch.value_or("");
  }
  for (const char* side : {"program", "platform"}) {
    for (const auto& name : contract_names(side)) {
      // Comparing the two booleans with NE demands that exactly one is true. A command new to the
      // contract fails until it is run above or listed as answered elsewhere, and a listed command
      // fails once a helper starts answering it, which keeps the list current.
      EXPECT_NE(answered.contains(name), kAnswersMadeElsewhere.contains(name))
          << name << ": answered here, or made elsewhere, and not both";
    }
  }
}

}  // namespace
}  // namespace tavrin
