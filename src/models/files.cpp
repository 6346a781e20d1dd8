/*
 * Turns a JSON value into a ListRequest and writes a DriveList as compact JSON text without
 * building a JSON tree. The writer overloads call one another: the record writer walks the public
 * described members in declaration order and hands each value to the string, number or vector
 * writer, and the vector writer hands each element back to the record writer. All output is
 * appended to one string the caller owns.
 */
#include "models/files.hpp"

#include <charconv>
#include <concepts>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include "models/json_decode.hpp"

namespace stowbox::models::files {

// Boost.JSON's hook for try_value_to: checks "path" before "drive_path" and returns the first
// failure; any other members of the object are ignored.
boost::system::result<ListRequest> tag_invoke(boost::json::try_value_to_tag<ListRequest>,
                                              const boost::json::value& value) {
  const boost::json::object* object = value.if_object();
  if (object == nullptr) return make_error_code(DecodeError::NotObject);
  auto path = required_string(*object, "path");
  if (!path) return path.error();
  auto drive_path = required_string(*object, "drive_path");
  if (!drive_path) return drive_path.error();
  return ListRequest{std::move(*path), std::move(*drive_path)};
}

namespace {

// JSON writers for the listing's field types. Escapes follow Boost.JSON's
// serializer, so both give the same text for the same records.
void write(std::string& out, std::string_view text);
// Declared ahead so that every template below can call each overload, whichever is defined later.
void write(std::string& out, std::unsigned_integral auto number);
template <class T>
void write(std::string& out, const std::vector<T>& items);
template <class T>
  requires boost::describe::has_describe_members<T>::value
void write(std::string& out, const T& record);

void write(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of 0x80 and above pass through unchanged; only control bytes, quote and backslash are
    // escaped, and the plain run before each one is copied in a single append.
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    out.push_back('\\');
    switch (byte) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\f': out.push_back('f'); break;
      case '\n': out.push_back('n'); break;
      case '\r': out.push_back('r'); break;
      case '\t': out.push_back('t'); break;
      default:
        out.append("u00");
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xF]);
    }
  }
  out.append(text, run_start);
  out.push_back('"');
}

void write(std::string& out, std::unsigned_integral auto number) {
  // 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

template <class T>
void write(std::string& out, const std::vector<T>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out.push_back(',');
    write(out, items[i]);
  }
  out.push_back(']');
}

template <class T>
  requires boost::describe::has_describe_members<T>::value
void write(std::string& out, const T& record) {
  out.push_back('{');
  bool first = true;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto member) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(member.name);
    out.append("\":");
    write(out, record.*member.pointer);
  });
  out.push_back('}');
}

}  // namespace

std::string to_json_text(const DriveList& list) {
  // Room for every name and the fixed text around it, so that the one
  // output string rarely has to grow while it is written.
  std::size_t estimate = 32;
  // For example two folders named "music" and "films" and no files reserve 32 + 45 + 45 = 122
  // bytes; the string still grows if the guess falls short.
  for (const DriveFolder& folder : list.folders) estimate += folder.name.size() + 40;
  for (const DriveFile& file : list.files) estimate += file.name.size() + 64;
  std::string out;
  out.reserve(estimate);
  write(out, list);
  return out;
}

}  // namespace stowbox::models::files
