#include "town_split.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "list_line.h"

namespace kalvora {
namespace {

constexpr std::array<std::string_view, 19> kTownStopWords = {
    "P",  "~",   "P?",   "SP",   "SS",    "BP",    "SB",   "OT",   "VE",  "CP",
    "GH", "LGP", "GH/P", "P/CP", "GH/CP", "SP-CP", "P-SP", "P/SP", "ESSO"};

constexpr char kAcuteAccent = '\xB4';

// The bytes that make a word fail: digits, lower-case ASCII letters and four marks.
constexpr std::array<bool, 256> MakeFailingBytes() {
  std::array<bool, 256> failing{};
  for (int c = '0'; c <= '9'; ++c) failing[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) failing[c] = true;
  for (unsigned char c : {'+', '@', '&', '['}) failing[c] = true;
  return failing;
}

constexpr std::array<bool, 256> kFailingBytes = MakeFailingBytes();
// Longer words need no look at the table; seven bytes and the length fit one number.
constexpr std::size_t kLongestStopWord = [] {
  std::size_t longest = 0;
  for (std::string_view stop : kTownStopWords) longest = std::max(longest, stop.size());
  return longest;
}();
static_assert(kLongestStopWord < 8);

// A word of at most eight bytes as one number: its length and its bytes.
constexpr std::uint64_t Packed(std::string_view word) noexcept {
  std::uint64_t packed = word.size();
  for (std::size_t i = 0; i < word.size(); ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * (i + 1));
  }
  return packed;
}

// The stop words as numbers, so that a word is compared with all of them without a call.
constexpr std::array<std::uint64_t, kTownStopWords.size()> kPackedStopWords = [] {
  std::array<std::uint64_t, kTownStopWords.size()> packed{};
  for (std::size_t i = 0; i < kTownStopWords.size(); ++i) packed[i] = Packed(kTownStopWords[i]);
  return packed;
}();

// w and the one space that follows it, or nothing for an empty word.
void AppendSpaced(ByteSink& out, std::string_view w) {
  if (w.empty()) return;
  out.Append(w);
  out.Append(" ");
}

}  // namespace

bool IsTownWord(std::string_view word) noexcept {
  if (word.size() >= 2 && word[0] == 'd' && word[1] == kAcuteAccent) return true;
  if (word.empty()) return false;
  for (char c : word) {
    if (kFailingBytes[static_cast<unsigned char>(c)]) return false;
  }
  if (word.size() <= kLongestStopWord) {
    const std::uint64_t packed = Packed(word);
    for (std::uint64_t stop : kPackedStopWords) {
      if (packed == stop) return false;
    }
  }
  return true;
}

namespace {

// The description of a data line as the run takes its words: after the coordinate head and
// one space.
std::string_view WordsOf(std::string_view line, std::size_t headLength) noexcept {
  std::string_view s = line.substr(headLength);
  if (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace

std::string_view PostcodeWord(std::string_view line) noexcept {
  std::string_view s = WordsOf(line, CoordinateHeadLength(line));
  return TakeWord(s);
}

void AscToOriginalLine(std::string_view line, ByteSink& out) {
  const std::size_t headLength = CoordinateHeadLength(line);
  std::string_view s = WordsOf(line, headLength);

  std::array<std::string_view, 5> taken;
  TakeWords(s, taken.data(), taken.size());
  // References, not copies: a copy loads each word whole right after TakeWords stored it in
  // halves, which stalls.
  const std::string_view& postcode = taken[0];
  const std::string_view& town = taken[1];
  const std::span<const std::string_view, 3> words(taken.data() + 2, 3);
  const std::string_view rest = s;

  // When all four candidates pass, w3 to w5 join the town and rest stays the information:
  // the last word carries the closing quote and never belongs to the name.
  std::size_t joined = 0;
  while (joined < words.size() && IsTownWord(words[joined])) ++joined;

  out.Append(line.substr(0, headLength));
  if (town.data() != postcode.data() + postcode.size() + 1) {
    // No space followed the postcode word: both words are empty, and so is every candidate.
    out.Append(" ");
  } else {
    // The place part stands in the line as it is, up to the last word that joined the town.
    const std::string_view last = joined == 0 ? town : words[joined - 1];
    const auto start = static_cast<std::size_t>(postcode.data() - line.data());
    const auto end = static_cast<std::size_t>(last.data() - line.data()) + last.size();
    out.Append(line.substr(start, end - start));
  }
  out.Append(";");
  // A word that was taken stands in the line with its space after it, so words without an
  // empty one between them and the rest are one piece of the line.
  const bool noneEmpty = std::none_of(words.begin() + static_cast<std::ptrdiff_t>(joined),
                                      words.end(), [](std::string_view w) { return w.empty(); });
  if (noneEmpty && joined < words.size()) {
    const char* from = words[joined].data();
    out.Append({from, static_cast<std::size_t>(rest.data() + rest.size() - from)});
    return;
  }
  for (std::size_t i = joined; i < words.size(); ++i) AppendSpaced(out, words[i]);
  out.Append(rest);
}

}  // namespace kalvora
