#include "console/files/file_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "console/base/ascii_case.h"
#include "console/base/failure_numbers.h"
#include "console/base/service_error.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsForbiddenNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string_view> SplitAt(std::string_view text, bool (*isSeparator)(char)) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

bool IsComma(char c) { return c == ','; }

// Components of the current directory, as the host spells them.
std::vector<std::string> CurrentDirectoryComponents() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) throw ServiceError(Failure::kPathNotFound);
  std::vector<std::string> components;
  for (std::string_view piece : SplitAt(buffer.c_str(), IsSeparator))
    if (!piece.empty()) components.emplace_back(piece);
  return components;
}

// One character of text from i on, as the locale reads it, i moved past
// it; a byte that the locale does not read as a character is itself.
struct NameCharacter {
  wint_t Value;
  bool IsByte;
};

NameCharacter NextCharacter(std::string_view text, std::size_t& i) {
  std::mbstate_t state{};
  wchar_t character = 0;
  const std::size_t length = std::mbrtowc(&character, text.data() + i, text.size() - i, &state);
  if (length == 0 || length > text.size() - i) return {static_cast<unsigned char>(text[i++]), true};
  i += length;
  return {static_cast<wint_t>(character), false};
}

bool SameIgnoringCase(NameCharacter x, NameCharacter y) {
  if (x.IsByte || y.IsByte) return x.IsByte == y.IsByte && x.Value == y.Value;
  // a to z fold alike in every locale, a Turkish one included.
  if (x.Value < 128 && y.Value < 128)
    return LowerAscii(static_cast<int>(x.Value)) == LowerAscii(static_cast<int>(y.Value));
  return x.Value == y.Value || std::towupper(x.Value) == std::towupper(y.Value) ||
         std::towlower(x.Value) == std::towlower(y.Value);
}

// Equal ignoring letter case as the locale folds it (é and É in a UTF-8 or
// Latin-1 locale, a to z in any); bytes it cannot read must be the same.
bool EqualIgnoringLocaleCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size())
    if (!SameIgnoringCase(NextCharacter(a, i), NextCharacter(b, j))) return false;
  return i == a.size() && j == b.size();
}

// The entry of directory that component (upper case) names, tried in this
// order: that spelling, the spelling the user typed, then the first entry in
// byte order equal to it ignoring letter case as the locale folds it. The first two need no listing,
// so a directory that may be searched but not listed still finds them. When
// none matches, the component as it stands.
std::string MatchEntry(const std::string& directory, const std::string& component, const std::string& typed) {
  const std::string prefix = directory == "/" ? "/" : directory + "/";
  struct stat status;
  if (lstat((prefix + component).c_str(), &status) == 0) return component;
  if (typed != component && lstat((prefix + typed).c_str(), &status) == 0) return typed;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return component;
  std::string best;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    std::string_view entryName = entry->d_name;
    if (EqualIgnoringLocaleCase(entryName, component) && (!found || entryName < best)) {
      best = entryName;
      found = true;
    }
  }
  closedir(listing);
  return found ? best : component;
}

std::string JoinFromRoot(const std::vector<std::string>& components, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) path += "/" + components[i];
  return path.empty() ? "/" : path;
}

}  // namespace

std::string_view DeviceWordOf(std::string_view name) {
  static constexpr std::string_view kWords[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};
  if (name.size() < 5 || name[4] != ':') return {};
  for (std::string_view word : kWords)
    if (EqualIgnoringAsciiCase(name.substr(0, 4), word)) return word;
  return {};
}

bool IsValidSerialOptions(std::string_view options) {
  const std::string text = UpperCasedAscii(WithoutTrailingBlanks(options));
  if (text.empty()) return true;
  const std::vector<std::string_view> fields = SplitAt(text, IsComma);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    bool valid = false;
    switch (i) {
      case 0: valid = field.empty() || (IsDigits(field) && field.size() <= 6); break;
      case 1:
        valid =
            field.empty() || (field.size() == 1 && std::string_view("NEOSM").find(field[0]) != std::string_view::npos);
        break;
      case 2: valid = field.empty() || field == "5" || field == "6" || field == "7" || field == "8"; break;
      case 3: valid = field.empty() || field == "1" || field == "1.5" || field == "2"; break;
      default:
        if (field == "RS" || field == "LF" || field == "PE" || field == "ASC" || field == "BIN") {
          valid = true;
        } else if (field.size() >= 2) {
          const std::string_view word = field.substr(0, 2);
          const std::string_view count = field.substr(2);
          valid = (word == "CS" || word == "DS" || word == "CD" || word == "OP") &&
                  (count.empty() || (IsDigits(count) && count.size() <= 5));
        }
    }
    if (!valid) return false;
  }
  return true;
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

bool NamesADirectory(std::string_view name) {
  const std::string_view trimmed = WithoutTrailingBlanks(name);
  if (trimmed.empty()) return false;
  std::size_t start = trimmed.size();
  while (start > 0 && !IsSeparator(trimmed[start - 1])) --start;
  const std::string_view last = trimmed.substr(start);
  return last.empty() || last == "." || last == "..";
}

std::string ResolveName(std::string_view fileName, std::string_view asTyped) {
  const std::string_view name = WithoutTrailingBlanks(fileName);
  // There are no drive letters here, so every drive named is missing.
  if (name.size() >= 2 && name[1] == ':') throw ServiceError(Failure::kDeviceUnavailable);
  for (char c : name)
    if (IsForbiddenNameByte(c)) throw ServiceError(Failure::kBadFileName);
  const std::vector<std::string_view> pieces = SplitAt(name, IsSeparator);
  // A wildcard in the last piece as typed is refused before anything is
  // asked of the host; the one left last by "." and ".." is checked below.
  if (pieces.back().find_first_of("*?") != std::string_view::npos) throw ServiceError(Failure::kBadFileName);
  // The user's spelling counts only when it is this name before upper-casing;
  // its pieces then stand piece for piece beside the name's.
  const std::string_view typedName = WithoutTrailingBlanks(asTyped);
  const bool spelledAsTyped = !typedName.empty() && UpperCasedAscii(typedName) == UpperCasedAscii(name);
  const std::vector<std::string_view> typedPieces =
      spelledAsTyped ? SplitAt(typedName, IsSeparator) : std::vector<std::string_view>();

  const bool fromRoot = !name.empty() && IsSeparator(name.front());
  std::vector<std::string> components;
  if (!fromRoot) components = CurrentDirectoryComponents();
  // Beside each component, the spelling the user typed for it.
  std::vector<std::string> spellings = components;
  // The current directory's components are the host's own spelling; only
  // the ones that come from the name are matched.
  std::size_t hostComponents = components.size();
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const std::string_view piece = pieces[index];
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (components.empty()) throw ServiceError(Failure::kBadFileName);
      components.pop_back();
      spellings.pop_back();
      if (hostComponents > components.size()) hostComponents = components.size();
      continue;
    }
    if (piece.size() > NAME_MAX) throw ServiceError(Failure::kBadFileName);
    components.push_back(UpperCasedAscii(piece));
    spellings.push_back(spelledAsTyped ? std::string(typedPieces[index]) : components.back());
  }
  // The last component of the name as resolved: "*/", "*/." and "A?B/X/.."
  // leave a wildcard there as surely as "*" does.
  if (!components.empty() && components.back().find_first_of("*?") != std::string::npos)
    throw ServiceError(Failure::kBadFileName);
  // Matching changes only letter case, so the length is known already.
  if (JoinFromRoot(components, components.size()).size() >= PATH_MAX) throw ServiceError(Failure::kBadFileName);
  for (std::size_t i = hostComponents; i < components.size(); ++i)
    components[i] = MatchEntry(JoinFromRoot(components, i), components[i], spellings[i]);
  return JoinFromRoot(components, components.size());
}
