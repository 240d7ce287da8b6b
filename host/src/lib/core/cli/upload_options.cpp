/*
 * Turns the program's arguments into an UploadOptions, or into one text saying why they cannot be
 * used. parse_upload_options goes over the arguments twice: first for a request for help or
 * version, then to collect files, flags and the two options that carry a value. Checks that depend
 * on the line as a whole come after both passes. Each failure goes through usage, which builds its
 * text from the table of messages.
 */
#include "upload_options.hpp"

#include <array>
#include <optional>
#include <utility>

#include "link_format.hpp"

namespace tavrin {
namespace {

// A message is before + subject + after: missing_value about --album has an empty before and gives
// "--album needs a value".
struct UsageErrorText {
  UsageError error;
  std::string_view before;  // the subject goes between the two
  std::string_view after;
};

// "<formats>" in a text stands for the format names.
constexpr std::array<UsageErrorText, 8> kUsageErrors{{
    {UsageError::unknown_option, "unknown option ", ""},
    {UsageError::missing_value, "", " needs a value"},
    {UsageError::unknown_format, "unknown link format ", " (one of <formats>)"},
    {UsageError::empty_album, "", " needs an album id"},
    {UsageError::repeated_option, "", " is given more than once"},
    {UsageError::no_files, "--upload needs at least one file", ""},
    {UsageError::no_upload, "nothing to do: give --upload FILE... or --screenshot", ""},
    {UsageError::screenshot_with_files, "--screenshot takes no files", ""},
}};

// Puts the names from link_format_names in place of the marker, so the message follows that list.
// Text without the marker comes back unchanged.
std::string fill_formats(std::string_view text) {
  constexpr std::string_view kFormats = "<formats>";
  std::string out(text);
  if (const auto at = out.find(kFormats); at != std::string::npos) {
    out.replace(at, kFormats.size(), link_format_names(", "));
  }
  return out;
}

Failure usage(UsageError error, std::string_view subject = {}) {
  return fail(usage_error_text(error, subject));
}

// An option's value, from "--name=value" or from the next argument.
struct ValueOption {
  // The spelling with its dashes, compared with the part of an argument before any "=".
  std::string_view name;
  // Empty until given. "--album=" stores an empty string instead, which is how the parser tells a
  // blank id from an absent option.
  std::optional<std::string> value;
  bool seen = false;
};

}  // namespace

std::string usage_error_text(UsageError error, std::string_view subject) {
  for (const auto& entry : kUsageErrors) {
    if (entry.error != error) continue;
    // These three texts are complete in themselves, so a subject passed with them is dropped.
    if (error == UsageError::no_files || error == UsageError::no_upload ||
        error == UsageError::screenshot_with_files) {
      return std::string(entry.before);
    }
    return fill_formats(std::string(entry.before) + std::string(subject) +
                        std::string(entry.after));
  }
  // Reached only for an error without a row in the table; every UsageError now has one.
  return std::string(subject);
}

Result<UploadOptions> parse_upload_options(std::span<const std::string> args) {
  UploadOptions options;
  // This pass does not know which arguments are option values, so "--album --help" asks for help.
  // Whichever of help and version comes first wins, before a usage error can be found.
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      options.action = UploadOptions::Action::help;
      return options;
    }
    if (arg == "--version") {
      options.action = UploadOptions::Action::version;
      return options;
    }
  }

  bool upload = false;
  // Set by "--"; from then on even "--album" is a file name.
  bool only_files = false;
  std::array<ValueOption, 2> values{{{"--format", std::nullopt}, {"--album", std::nullopt}}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a file name, and so does an empty argument.
    if (only_files || arg == "-" || !arg.starts_with("-")) {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg == "--upload" || arg == "--anonymous" || arg == "--screenshot") {
      // Refers to the flag the argument names, so one check and one assignment serve all three.
      bool& flag = arg == "--upload"      ? upload
                   : arg == "--anonymous" ? options.anonymous
                                          : options.screenshot;
      if (flag) return usage(UsageError::repeated_option, arg);
      flag = true;
      continue;
    }
    // Without "=" the position is npos and substr keeps the whole argument. "--format=a=b" splits
    // at the first "=" into the name --format and the value "a=b".
    const auto equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    ValueOption* option = nullptr;
    for (auto& candidate : values) {
      if (candidate.name == name) option = &candidate;
    }
    // Reports the whole argument, so "--upload=yes", whose name is not among the valued options,
    // is shown in full.
    if (option == nullptr) return usage(UsageError::unknown_option, arg);
    if (option->seen) return usage(UsageError::repeated_option, name);
    option->seen = true;
    if (equals != std::string::npos) {
      option->value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even "--" or "--upload"; the increment
      // keeps the loop from reading it again.
      option->value = args[++i];
    } else {
      return usage(UsageError::missing_value, name);
    }
  }

  const auto& format = values[0].value;
  // Reading *format below relies on "url" being a known name: a null entry then means that a value
  // was given.
  options.format = find_link_format(format.value_or("url"));
  if (options.format == nullptr) return usage(UsageError::unknown_format, *format);
  if (const auto& album = values[1].value) {
    if (album->empty()) return usage(UsageError::empty_album, "--album");
    options.album_id = *album;
  }
  // Settled before the upload checks, because a screenshot refuses both --upload and files, which
  // those checks demand.
  if (options.screenshot) {
    if (upload || !options.files.empty()) return usage(UsageError::screenshot_with_files);
    return options;
  }
  if (!upload) return usage(UsageError::no_upload);
  if (options.files.empty()) return usage(UsageError::no_files);
  return options;
}

// Built at run time so that the format names come from the same function as those in the error
// message.
std::string upload_usage(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name + " --upload [--format " + link_format_names("|") +
         "] [--album ID] [--anonymous] FILE...\n"
         "       " +
         name +
         " --help | --version\n"
         "\n"
         "Uploads the files with the session signed in to the app (its token is kept in the\n"
         "desktop's keyring) and prints one link per line, in the order given. Nothing is shown\n"
         "on the screen, and a running window is left as it is.\n"
         "\n"
         "  --upload        upload the files named after the options\n"
         "  --screenshot    take a screenshot through the desktop's portal (choose screen,\n"
         "                  window or area where the desktop offers it) and upload it\n"
         "  --format FORM   the form of each link: " +
         link_format_names(", ") +
         " (url)\n"
         "  --album ID      upload into the album or folder with this id\n"
         "  --anonymous     upload without a session, under the limits for guests\n"
         "  --help          show this text\n"
         "  --version       show the program's version\n"
         "\n"
         "Exit status: 0 when every file was uploaded; 1 when any failed (one line per failure\n"
         "on standard error: the file and why) or no session is signed in; 2 on bad usage.\n";
}

}  // namespace tavrin
