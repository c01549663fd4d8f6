// Contract cases of reads started ahead (StartRead, FinishRead): whether
// the host makes them in the background or at the finish, they give what
// Read gives, and a close ends one that was started.
#include <string>
#include <vector>

#include "tests/platform/files_contract.h"
#include "tests/sim/numbered_text.h"

namespace lopshear::contract {
namespace {

// Large enough for a host's background reads, which smaller ones skip.
constexpr std::size_t kPiece = 128 * 1024;

using sim::NumberedText;

// Pieces read ahead, then the rest by Read: the bytes in order, the end as
// a read of nothing, whatever the pieces' sizes.
TEST_P(FilesContract, ReadsStartedAheadGiveTheFileInOrder) {
  const std::string content = NumberedText(3 * kPiece + 1000);
  SetUpFiles({{"LOG.TXT", content}});
  const std::vector<std::size_t> piece_sizes = {kPiece, 512, kPiece, 2 * kPiece};
  Handle handle = 0;
  ASSERT_EQ(files().Open("LOG.TXT", OpenAccess::kReadOnly, handle), 0);
  std::string read;
  for (const std::size_t size : piece_sizes) {
    std::vector<char> piece(size);
    files().StartRead(handle, piece.data(), piece.size());
    std::size_t done = 0;
    ASSERT_EQ(files().FinishRead(handle, piece.data(), piece.size(), done), 0) << size;
    read.append(piece.data(), done);
  }
  EXPECT_EQ(read.size(), content.size());
  EXPECT_TRUE(read == content);
  std::vector<char> piece(kPiece);
  files().StartRead(handle, piece.data(), piece.size());
  std::size_t done = 99;
  EXPECT_EQ(files().FinishRead(handle, piece.data(), piece.size(), done), 0);
  EXPECT_EQ(done, 0u) << "past the end";
  EXPECT_EQ(files().Close(handle), 0);
}

// Two files read ahead at once, each read on from its own position.
TEST_P(FilesContract, ReadsStartedAheadOnTwoFilesAtOnce) {
  const std::string first = NumberedText(2 * kPiece);
  std::string second(1, 'x');
  second += NumberedText(2 * kPiece - 1);
  SetUpFiles({{"A.TXT", first}, {"B.TXT", second}});
  Handle a = 0;
  Handle b = 0;
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kReadOnly, a), 0);
  ASSERT_EQ(files().Open("B.TXT", OpenAccess::kReadOnly, b), 0);
  std::string read_a;
  std::string read_b;
  for (int round = 0; round < 2; ++round) {
    std::vector<char> piece_a(kPiece);
    std::vector<char> piece_b(kPiece);
    files().StartRead(a, piece_a.data(), kPiece);
    files().StartRead(b, piece_b.data(), kPiece);
    std::size_t done_b = 0;
    std::size_t done_a = 0;
    ASSERT_EQ(files().FinishRead(b, piece_b.data(), kPiece, done_b), 0);
    ASSERT_EQ(files().FinishRead(a, piece_a.data(), kPiece, done_a), 0);
    read_a.append(piece_a.data(), done_a);
    read_b.append(piece_b.data(), done_b);
  }
  EXPECT_TRUE(read_a == first);
  EXPECT_TRUE(read_b == second);
  EXPECT_EQ(files().Close(a), 0);
  EXPECT_EQ(files().Close(b), 0);
}

// Two reads started on one handle before the first is finished give the
// next bytes in the order started, whether each is made in the background
// or at its finish (a small one is): never the second's bytes before the
// first's. A close ends them both, the file as it was.
TEST_P(FilesContract, TwoReadsStartedAheadOnOneHandleFollowOneAnother) {
  const std::string content = NumberedText(3 * kPiece + 1000);
  SetUpFiles({{"LOG.TXT", content}});
  const std::vector<std::vector<std::size_t>> size_pairs = {
      {kPiece, kPiece}, {512, kPiece}, {kPiece, 512}};
  for (const auto& sizes : size_pairs) {
    SCOPED_TRACE(testing::Message() << sizes[0] << " then " << sizes[1]);
    Handle handle = 0;
    ASSERT_EQ(files().Open("LOG.TXT", OpenAccess::kReadOnly, handle), 0);
    std::vector<char> first(sizes[0]);
    std::vector<char> second(sizes[1]);
    files().StartRead(handle, first.data(), first.size());
    files().StartRead(handle, second.data(), second.size());
    std::size_t done_first = 0;
    std::size_t done_second = 0;
    ASSERT_EQ(files().FinishRead(handle, first.data(), first.size(), done_first), 0);
    ASSERT_EQ(files().FinishRead(handle, second.data(), second.size(), done_second), 0);
    std::string read(first.data(), done_first);
    read.append(second.data(), done_second);
    std::vector<char> rest(content.size());
    std::size_t done_rest = 0;
    ASSERT_EQ(files().Read(handle, rest.data(), rest.size(), done_rest), 0);
    read.append(rest.data(), done_rest);
    EXPECT_TRUE(read == content) << read.size() << " of " << content.size();
    files().StartRead(handle, first.data(), first.size());
    files().StartRead(handle, second.data(), second.size());
    EXPECT_EQ(files().Close(handle), 0);
  }
  EXPECT_TRUE(Contents("LOG.TXT") == content);
}

// A refused read is refused at the finish, as Read refuses it; a handle
// closed with a read started is closed, and the file is as it was.
TEST_P(FilesContract, ReadsStartedAheadAreRefusedAndClosedAsReads) {
  const std::string content = NumberedText(2 * kPiece);
  SetUpFiles({{"A.TXT", content}});
  std::vector<char> piece(kPiece);
  Handle handle = 0;
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kWriteOnly, handle), 0);
  files().StartRead(handle, piece.data(), kPiece);
  std::size_t done = 99;
  EXPECT_EQ(files().FinishRead(handle, piece.data(), kPiece, done), dos_error::kAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files().Close(handle), 0);
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kReadOnly, handle), 0);
  files().StartRead(handle, piece.data(), kPiece);
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(files().Close(handle), dos_error::kInvalidHandle);
  EXPECT_TRUE(Contents("A.TXT") == content);
}

}  // namespace
}  // namespace lopshear::contract
