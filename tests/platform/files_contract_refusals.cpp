// Contract cases of refusals: read-only files, folders, missing names and
// what lies above a drive's root.
#include "tests/platform/files_contract.h"

namespace lopshear::contract {
namespace {

// ---- refusals

enum class Operation { kOpenRead, kOpenWrite, kOpenReadWrite, kCreate, kDelete, kCreateBeside };

// An expected error of 0 marks an operation that must succeed.
struct RefusalCase {
  Operation operation;
  std::string path;
  int error;
};

// Runs one operation and returns its DOS error, 0 for success. A handle that was opened is closed
// again, so no case leaves a file open for the next one. For kCreateBeside that close also
// discards the new file, as it was never put in place.
int Perform(platform::Files& files, Operation operation, const std::string& path) {
  Handle handle = 0;
  int error = 0;
  switch (operation) {
    case Operation::kOpenRead: error = files.Open(path, OpenAccess::kReadOnly, handle); break;
    case Operation::kOpenWrite: error = files.Open(path, OpenAccess::kWriteOnly, handle); break;
    case Operation::kOpenReadWrite: error = files.Open(path, OpenAccess::kReadWrite, handle); break;
    case Operation::kCreate: error = files.Create(path, 0, handle); break;
    // Delete gives no handle, so it returns here instead of reaching the Close below with a handle
    // nobody opened.
    case Operation::kDelete: return files.Delete(path);
    case Operation::kCreateBeside: error = files.CreateBeside(path, handle); break;
  }
  // After a refusal no further call is made, so the caller can read ExtendedError for the
  // operation itself.
  if (error == 0) files.Close(handle);
  return error;
}

// The cases share one tree, which works because each leaves it as it was. A missing last name is
// file not found (NONE.TXT), a missing folder before it is path not found (NODIR\NONE.TXT).
TEST_P(FilesContract, RefusalsOfReadOnlyFilesFoldersAndMissingNames) {
  SetUpFiles({{"RO.TXT", "kept", attribute::kReadOnly}, {"SUB", "", attribute::kDirectory}});
  const std::vector<RefusalCase> cases = {
      {Operation::kOpenRead, "RO.TXT", 0},
      {Operation::kOpenWrite, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kOpenReadWrite, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kCreate, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kDelete, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kCreateBeside, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kOpenRead, "SUB", dos_error::kAccessDenied},
      {Operation::kOpenReadWrite, "SUB", dos_error::kAccessDenied},
      {Operation::kCreate, "SUB", dos_error::kAccessDenied},
      {Operation::kDelete, "SUB", dos_error::kAccessDenied},
      {Operation::kCreateBeside, "SUB", dos_error::kAccessDenied},
      {Operation::kOpenRead, "NONE.TXT", dos_error::kFileNotFound},
      {Operation::kOpenReadWrite, "SUB\\NONE.TXT", dos_error::kFileNotFound},
      {Operation::kDelete, "NONE.TXT", dos_error::kFileNotFound},
      {Operation::kCreateBeside, "NONE.TXT", dos_error::kFileNotFound},
      {Operation::kOpenRead, "NODIR\\NONE.TXT", dos_error::kPathNotFound},
      {Operation::kCreate, "NODIR\\NEW.TXT", dos_error::kPathNotFound},
      {Operation::kDelete, "NODIR\\NONE.TXT", dos_error::kPathNotFound},
      {Operation::kCreateBeside, "NODIR\\NONE.TXT", dos_error::kPathNotFound},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RefusalCase& c = cases[i];
    // The index is needed because paths repeat: RO.TXT alone stands in six cases.
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.path);
    EXPECT_EQ(Perform(files(), c.operation, c.path), c.error);
    if (c.error != 0) {
      EXPECT_EQ(files().ExtendedError(), c.error);
    }
  }
  // A refused Create must not have emptied the file first.
  EXPECT_EQ(Contents("RO.TXT"), "kept");
  // The mask lets folders into the listing, so this shows that both entries outlived the deletes
  // and that nothing was added.
  EXPECT_EQ(Search("*.*", attribute::kDirectory), (std::vector<std::string>{"RO.TXT r", "SUB d"}));
}

// Above the root of a drive there is nothing: .. there is path not found
// for every service, never the root again.
TEST_P(FilesContract, DotDotAtARootIsPathNotFound) {
  SetUpFiles(SmallTree());
  const std::string drive_root = std::string(1, Drive()) + ":\\";
  // If .. stopped at the root, these would lead to A.TXT and SUB\B.TXT, which exist, and the
  // operations would succeed.
  for (const std::string& path : {drive_root + "..\\A.TXT", std::string("\\..\\A.TXT"), drive_root + "..\\..\\SUB\\B.TXT"}) {
    for (const Operation operation : {Operation::kOpenRead, Operation::kCreate, Operation::kDelete,
                                      Operation::kCreateBeside}) {
      EXPECT_EQ(Perform(files(), operation, path), dos_error::kPathNotFound) << path;
      EXPECT_EQ(files().ExtendedError(), dos_error::kPathNotFound) << path;
    }
    EXPECT_EQ(SearchError(path, kEverything), dos_error::kPathNotFound) << path;
    // A claim needs only the folder, not the file named in it, so the refusal comes from the ..
    // alone.
    EXPECT_EQ(files().ClaimFolder(path), dos_error::kPathNotFound) << path;
  }
  // Create or Delete would have emptied or removed this file had .. led back to the root.
  EXPECT_EQ(Contents("A.TXT"), "root a");
}

// A handle does only what it was opened for.

}  // namespace
}  // namespace lopshear::contract
