/*
 * Tests the random utilities. It checks chacha_block against fixed key-stream blocks, and
 * ChaCha12Generator as a 12-round stream keyed by its seed. It checks that uniform_index rejects
 * biased draws, and that create_random_string keeps to length and alphabet, spreads evenly and
 * differs per thread. Hex helpers turn the vectors into bytes and assemble little-endian words, so
 * that expected streams compare word by word with the generator's output.
 */
#include "utils/random.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace stowbox::utils {
namespace {

// Sixty-three characters: lower and upper case letters, digits and a hyphen, a count that is not a
// power of two.
constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";

// Reads two hex digits per byte; the loop needs i + 1 < size, so an odd trailing digit is ignored.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Little-endian: the byte at index at is lowest, so bytes 01 00 00 00 give 1. The top byte is
// widened to uint32_t before the shift by 24, so its high bit cannot overflow a signed int.
std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Constants, key, then words 12 to 15 as given.
std::array<std::uint32_t, 16> chacha_state(std::string_view key_hex, std::array<std::uint32_t, 4> tail) {
  // The key must supply at least 32 bytes, since eight words are read at offsets 0 through 28.
  const auto key = from_hex(key_hex);
  std::array<std::uint32_t, 16> state{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (std::size_t i = 0; i < 8; ++i) state[4 + i] = word(key, 4 * i);
  for (std::size_t i = 0; i < 4; ++i) state[12 + i] = tail[i];
  return state;
}

// Copies the block into a vector so it compares directly with from_hex output.
std::vector<std::uint8_t> block_bytes(const std::array<std::uint32_t, 16>& state, int rounds) {
  const auto block = chacha_block(state, rounds);
  return {block.begin(), block.end()};
}

constexpr std::string_view zero_key = "0000000000000000000000000000000000000000000000000000000000000000";

// One block of key stream for a round count, a key and state words 12 to 15.
struct BlockVector {
  std::string_view source;
  int rounds;
  std::string_view key;
  std::array<std::uint32_t, 4> counter_and_nonce;
  std::string_view keystream;  // one block
};

class ChaChaBlockTest : public testing::TestWithParam<BlockVector> {};

// source labels the failing case in the message.
TEST_P(ChaChaBlockTest, MatchesThePublishedKeyStream) {
  const BlockVector& vector = GetParam();
  EXPECT_EQ(block_bytes(chacha_state(vector.key, vector.counter_and_nonce), vector.rounds), from_hex(vector.keystream))
      << vector.source;
}

// Nonce words are the nonce bytes read little-endian, so bytes 00 00 00 09 become 0x09000000. The
// last case keeps the TC8 key and nonce and moves word 12 from 0 to 1, giving the second block.
INSTANTIATE_TEST_SUITE_P(
    Random, ChaChaBlockTest,
    testing::Values(
        // RFC 8439 2.3.2: key 00..1f, block count 1, nonce 000000090000004a00000000.
        BlockVector{"RFC 8439 2.3.2", 20, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                    {1, 0x09000000, 0x4a000000, 0},
                    "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                    "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"},
        // RFC 8439 A.1, test vector 1: all zero.
        BlockVector{"RFC 8439 A.1 #1", 20, zero_key, {0, 0, 0, 0},
                    "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
                    "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
        // draft-strombergson-chacha-test-vectors-00, TC1, 256-bit key, 12 rounds.
        BlockVector{"draft TC1 12 rounds", 12, zero_key, {0, 0, 0, 0},
                    "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
                    "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be"},
        // The same draft, TC8: random key and IV (IV bytes 1ada31d5cf688221), 12 rounds.
        BlockVector{"draft TC8 12 rounds", 12, "c46ec1b18ce8a878725a37e780dfb7351f68ed2e194c79fbc6aebee1a667975d",
                    {0, 0, 0xd531da1a, 0x218268cf},
                    "1482072784bc6d06b4e73bdc118bc0103c7976786ca918e06986aa251f7e9cc1"
                    "b2749a0a16ee83b4242d2e99b08d7c20092b80bc466c87283b61b1b39d0ffbab"},
        BlockVector{"draft TC8 12 rounds, second block", 12,
                    "c46ec1b18ce8a878725a37e780dfb7351f68ed2e194c79fbc6aebee1a667975d",
                    {1, 0, 0xd531da1a, 0x218268cf},
                    "d94b116bc1ebdb329b9e4f620db695544a8e3d9b68473d0c975a46ad966ed631"
                    "e42aff530ad5eac7d8047adfa1e5113c91f3e3b883f1d189ac1c8fe07ba5a42b"}));

// Expected generator output, allowed to span more than one 64-byte block so the counter step
// between blocks is checked.
struct StreamVector {
  std::string_view source;
  std::string_view key;
  std::string_view keystream;  // may run past the first block
};

class ChaCha12GeneratorTest : public testing::TestWithParam<StreamVector> {};

// The generator is ChaCha with 12 rounds, the seed as key, a zero nonce and a
// counter that moves on block by block.
TEST_P(ChaCha12GeneratorTest, ProducesTheTwelveRoundKeyStream) {
  // A key shorter than 32 bytes would leave the rest of the seed zero.
  const auto key = from_hex(GetParam().key);
  std::array<std::uint8_t, 32> seed{};
  std::copy(key.begin(), key.end(), seed.begin());
  ChaCha12Generator generator(seed);

  const auto expected = from_hex(GetParam().keystream);
  // Each next() must equal the next four expected bytes read little-endian; ASSERT stops at the
  // first mismatch and reports its byte offset.
  for (std::size_t at = 0; at < expected.size(); at += 4) {
    ASSERT_EQ(generator.next(), word(expected, at)) << GetParam().source << ", byte " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Random, ChaCha12GeneratorTest,
    testing::Values(StreamVector{"draft TC1", zero_key,
                                 "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
                                 "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be"
                                 "0bd58841203e74fe86fc71338ce0173dc628ebb719bdcbcc151585214cc089b4"
                                 "42258dcda14cf111c602b8971b8cc843"},
                    StreamVector{"draft TC2", "0100000000000000000000000000000000000000000000000000000000000000",
                                 "12056e595d56b0f6eef090f0cd25a20949248c2790525d0f930218ff0b4ddd10"
                                 "a6002239d9a454e29e107a7d06fefdfef0210feba044f9f29b1772c960dc29c0"
                                 "0c7366c5cbc604240e665eb02a69372a7af979b26fbb78092ac7c4b88029a7c8"
                                 "54513bc217bbfc7d90432e308eba15afc65aeb48ef100d5601e6afba257117a9"}));

// draws are handed to uniform_index one at a time; index and draws_used are the expected result
// and the number of draws it takes.
struct IndexCase {
  std::uint32_t bound;
  std::vector<std::uint32_t> draws;
  std::uint32_t index;
  std::size_t draws_used;
};

class UniformIndexTest : public testing::TestWithParam<IndexCase> {};

// at() throws if uniform_index asks for more draws than the case supplies, and used counts the
// ones taken.
TEST_P(UniformIndexTest, RejectsTheDrawsAPlainModuloWouldFavour) {
  const IndexCase& c = GetParam();
  std::size_t used = 0;
  EXPECT_EQ(uniform_index([&] { return c.draws.at(used++); }, c.bound), c.index);
  EXPECT_EQ(used, c.draws_used);
}

// An accepted draw maps to draw % bound, so 67 % 63 = 4 and 66 % 63 = 3. Any draw with bound 1
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Random, UniformIndexTest,
    testing::Values(
        // 2^32 = 68174084 * 63 + 4: the draws 0 to 3 would give indices 0 to 3
        // one time too many, so they are drawn again.
        IndexCase{63, {0, 1, 2, 3, 67}, 4, 5}, IndexCase{63, {4}, 4, 1}, IndexCase{63, {3, 66}, 3, 2},
        IndexCase{63, {0xFFFFFFFF}, 0xFFFFFFFFU % 63, 1},
        // 2^32 = 1431655765 * 3 + 1.
        IndexCase{3, {0, 0, 1}, 1, 3},
        // Powers of two divide 2^32: nothing is rejected.
        IndexCase{64, {0}, 0, 1}, IndexCase{1, {0xFFFFFFFF}, 0, 1}));

TEST(CreateRandomString, LengthZeroIsEmpty) { EXPECT_EQ(create_random_string(alphabet, 0), ""); }

// Two hundred 48-character tokens must use only alphabet characters. With a one-character
// alphabet, every position must be that character.
TEST(CreateRandomString, DrawsOnlyFromTheGivenCharacters) {
  for (int i = 0; i < 200; ++i) {
    const std::string token = create_random_string(alphabet, 48);
    ASSERT_EQ(token.size(), 48U);
    ASSERT_EQ(token.find_first_not_of(alphabet), std::string::npos) << token;
  }
  EXPECT_EQ(create_random_string("x", 5), "xxxxx");
}

// Every character, the hyphen included, comes up about equally often. The
// bound on the chi-squared statistic (62 degrees of freedom, mean 62) is
// crossed by a fair generator about once in ten million runs.
TEST(CreateRandomString, IsRoughlyUniformOverTheAlphabet) {
  // Indexed by byte value, so a character outside the alphabet would also be counted.
  std::array<std::size_t, 256> counts{};
  constexpr std::size_t tokens = 4000;
  for (std::size_t i = 0; i < tokens; ++i) {
    for (const char c : create_random_string(alphabet, 48)) ++counts[static_cast<unsigned char>(c)];
  }
  // 4000 tokens × 48 / 63 characters ≈ 3047.6 expected draws of each character.
  const double expected = tokens * 48.0 / alphabet.size();
  double chi_squared = 0;
  for (const char c : alphabet) {
    const double seen = static_cast<double>(counts[static_cast<unsigned char>(c)]);
    ASSERT_GT(seen, 0) << "never drew " << c;
    chi_squared += (seen - expected) * (seen - expected) / expected;
  }
  // A fair generator averages a statistic of about 62 here, well below 140.
  EXPECT_LT(chi_squared, 140.0);
}

// Each thread seeds its own generator: two threads never start the same way.
TEST(CreateRandomString, ThreadsDoNotShareAStream) {
  std::string first;
  std::string second;
  // Two threads draw at once; equal 48-character tokens from separate streams are vanishingly
  // unlikely.
  std::thread one([&] { first = create_random_string(alphabet, 48); });
  std::thread two([&] { second = create_random_string(alphabet, 48); });
  one.join();
  two.join();
  EXPECT_NE(first, second);
  // The main thread's own generator must also differ from the first thread's.
  EXPECT_NE(first, create_random_string(alphabet, 48));
}

}  // namespace
}  // namespace stowbox::utils
