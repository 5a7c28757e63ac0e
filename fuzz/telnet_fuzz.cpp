// Bytes from a caller's telnet connection, of any shape and cut into reads anywhere: the
// decoder must neither crash nor grow without bound, and must give the same result
// however the reads were cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  craps::TelnetSession whole, cut;
  std::string whole_data, whole_answers, cut_data, cut_answers;
  whole_answers = whole.opening();
  cut_answers = cut.opening();
  whole.receive(input, whole_data, whole_answers);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    cut.receive(input.substr(at, piece), cut_data, cut_answers);
  }
  if (whole_data != cut_data || whole_answers != cut_answers) std::abort();
  // Each caller byte is at most one byte of data; each option request at most one answer.
  if (whole_data.size() > input.size() || whole_answers.size() > 12 + input.size()) std::abort();
  const std::string encoded = craps::TelnetSession::encode(whole_data);
  if (encoded.size() > 2 * whole_data.size()) std::abort();
  return 0;
}
