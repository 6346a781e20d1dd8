/*
 * Parses .env text with a single-pass cursor and applies it to the process environment.
 * Reader::line consumes one logical line, which may run across newlines inside quotes, and reports
 * it as nothing, an assignment or malformed. parse_dotenv loops over lines and stops at the first
 * malformed one. Substitutions are resolved through the caller's lookup as each value is read, so
 * with load_dotenv's setenv callback a later line sees earlier assignments. load_dotenv walks from
 * the start directory upward and uses only the first regular .env file it finds.
 */
#include "utils/dotenv.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace stowbox::utils {
namespace {

using Lookup = std::function<std::optional<std::string>(const std::string&)>;

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Assigned names may contain dots, such as "app.port", but substituted references cannot.
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '.'; }
// Substituted names stop at a dot, so "$HOST.local" reads HOST.
bool is_reference_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A cursor over the whole file: quoted values may span lines.
class Reader {
 public:
  Reader(std::string_view text, const Lookup& lookup) : text_(text), lookup_(lookup) {}

  [[nodiscard]] bool done() const { return at_ >= text_.size(); }

  // Reads one line: nothing (blank or comment), an assignment, or a failure.
  enum class Outcome { Nothing, Assignment, Malformed };
  Outcome line(std::string& name, std::string& value) {
    skip_blanks();
    // A blank line is consumed together with its optional CR and its LF. A CR that is not followed
    // by LF or the end of the text is malformed.
    if (peek() == '\n' || peek() == '\r' || done()) return end_of_line() ? Outcome::Nothing : Outcome::Malformed;
    if (peek() == '#') {
      skip_to_line_end();
      return Outcome::Nothing;
    }
    // The keyword counts only when a blank follows it, so "exported=1" stays a name. The at_ + 6
    // bound guards the index.
    if (text_.substr(at_).starts_with("export") && at_ + 6 < text_.size() && is_blank(text_[at_ + 6])) {
      at_ += 6;
      skip_blanks();
    }
    if (!is_name_start(peek())) return Outcome::Malformed;
    name.clear();
    while (!done() && is_name_char(peek())) name.push_back(text_[at_++]);
    skip_blanks();
    if (peek() != '=') return Outcome::Malformed;
    ++at_;
    skip_blanks();
    value.clear();
    if (!read_value(value)) return Outcome::Malformed;
    skip_blanks();
    // A comment may follow a value. Any other text after the value makes the line malformed.
    if (peek() == '#') skip_to_line_end();
    return end_of_line() ? Outcome::Assignment : Outcome::Malformed;
  }

 private:
  char peek() const { return done() ? '\0' : text_[at_]; }
  void skip_blanks() {
    while (!done() && is_blank(peek())) ++at_;
  }
  void skip_to_line_end() {
    while (!done() && peek() != '\n') ++at_;
  }
  bool end_of_line() {
    if (peek() == '\r') ++at_;
    if (done()) return true;
    if (peek() != '\n') return false;
    ++at_;
    return true;
  }

  bool read_value(std::string& value) {
    if (peek() == '\'') {
      ++at_;
      // Single quotes are literal, with no escapes and no substitution. The value runs to the next
      // quote, even across lines.
      const std::size_t close = text_.find('\'', at_);
      if (close == std::string_view::npos) return false;
      value.append(text_.substr(at_, close - at_));
      at_ = close + 1;
      return true;
    }
    if (peek() == '"') {
      ++at_;
      while (!done() && peek() != '"') {
        const char c = text_[at_];
        // A backslash as the final character is not an escape. It is appended, and the loop then
        // reports the missing closing quote.
        if (c == '\\' && at_ + 1 < text_.size()) {
          const char escaped = text_[at_ + 1];
          at_ += 2;
          switch (escaped) {
            case 'n': value.push_back('\n'); break;
            case 't': value.push_back('\t'); break;
            case 'r': value.push_back('\r'); break;
            case '\\':
            case '"':
            case '\'':
            case '$': value.push_back(escaped); break;
            // An unknown escape keeps both characters, so \q stays \q.
            default:
              value.push_back('\\');
              value.push_back(escaped);
          }
          continue;
        }
        if (c == '$') {
          if (!substitute(value)) return false;
          continue;
        }
        value.push_back(c);
        ++at_;
      }
      if (done()) return false;  // no closing quote
      ++at_;
      return true;
    }
    // Unquoted: up to the end of the line or a comment after a blank.
    while (!done() && peek() != '\n' && peek() != '\r') {
      // A '#' starts a comment only after a blank, so "a#b" keeps the hash. The blank before the
      // comment is trimmed below.
      if (peek() == '#' && !value.empty() && is_blank(value.back())) break;
      // A quote inside an unquoted value is malformed, as in KEY=a"b.
      if (peek() == '"' || peek() == '\'') return false;
      if (peek() == '$') {
        if (!substitute(value)) return false;
        continue;
      }
      value.push_back(text_[at_++]);
    }
    while (!value.empty() && is_blank(value.back())) value.pop_back();
    return true;
  }

  // At a '$': appends the named variable's value; a lone '$' stays.
  bool substitute(std::string& value) {
    ++at_;
    std::string name;
    if (peek() == '{') {
      ++at_;
      while (!done() && is_reference_char(peek())) name.push_back(text_[at_++]);
      // An empty "${}", or a brace name holding a non-reference character such as "${A.B}", is
      // malformed.
      if (peek() != '}' || name.empty()) return false;
      ++at_;
    } else {
      while (!done() && is_reference_char(peek())) name.push_back(text_[at_++]);
      // A '$' followed by no reference character, as in "a $ b", is kept literally.
      if (name.empty()) {
        value.push_back('$');
        return true;
      }
    }
    // An unknown name substitutes nothing.
    if (auto found = lookup_(name)) value.append(*found);
    return true;
  }

  std::string_view text_;
  const Lookup& lookup_;
  std::size_t at_ = 0;
};

}  // namespace

bool parse_dotenv(std::string_view text, const Lookup& lookup,
                  const std::function<void(const std::string&, const std::string&)>& assign) {
  Reader reader(text, lookup);
  std::string name, value;
  while (!reader.done()) {
    switch (reader.line(name, value)) {
      case Reader::Outcome::Nothing: break;
      case Reader::Outcome::Assignment: assign(name, value); break;
      case Reader::Outcome::Malformed: return false;
    }
  }
  return true;
}

void load_dotenv(const std::filesystem::path& start) {
  std::error_code ec;
  // If the start path cannot be made absolute, nothing is loaded.
  std::filesystem::path directory = std::filesystem::absolute(start, ec);
  if (ec) return;
  for (;;) {
    const std::filesystem::path candidate = directory / ".env";
    struct stat status {};
    // A .env entry that is not a regular file, such as a directory, is passed over and the search
    // continues upward.
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      std::ifstream file(candidate, std::ios::binary);
      // A first match that cannot be opened ends the search, and its parents are not tried.
      if (!file) return;
      std::stringstream text;
      text << file.rdbuf();
      parse_dotenv(
          text.str(),
          [](const std::string& name) -> std::optional<std::string> {
            if (const char* v = std::getenv(name.c_str())) return std::string(v);
            return std::nullopt;
          },
          // The environment wins: the file only fills in what is absent.
          [](const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 0); });
      return;
    }
    // The walk stops at the root, whose parent_path is itself.
    if (!directory.has_parent_path() || directory.parent_path() == directory) return;
    directory = directory.parent_path();
  }
}

}  // namespace stowbox::utils
