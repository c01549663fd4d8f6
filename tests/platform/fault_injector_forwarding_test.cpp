// The fault injector stands between the program and its files in every
// test that aims faults: each call of the file services must reach the
// files beneath it, with its arguments and its outcome, or the tests would
// watch a run that the real host never sees.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sim/fault_injector.h"

namespace lopshear::sim {
namespace {

using platform::Handle;

// Files that note every call and answer each with a result of its own, so
// that a wrapper that answers for itself is told apart from one that asks.
class NotingFiles : public platform::Files {
 public:
  // One line for each call, in order of arrival. The tests compare the whole list, so a call
  // forwarded twice or an extra call shows up as well as a missing one.
  std::vector<std::string> calls;

  int Open(const std::string& path, platform::OpenAccess, Handle& handle) override {
    // The handle is set although the result is not zero, so the test also sees whether output
    // arguments pass through together with an error. Create, CreateBeside and CreateToReplace hand
    // out other numbers, which tells a mixed-up forward apart.
    handle = 7;
    return Note("Open " + path, 11);
  }
  int Create(const std::string& path, std::uint8_t, Handle& handle) override {
    handle = 8;
    return Note("Create " + path, 12);
  }
  int Read(Handle handle, void*, std::size_t count, std::size_t& done) override {
    // Half the count differs both from zero and from the full request: 10 bytes asked for give 5.
    // A wrapper that filled in the count itself would be noticed.
    done = count / 2;
    return Note("Read " + std::to_string(handle), 13);
  }
  int Write(Handle handle, const void*, std::size_t count, std::size_t& done) override {
    done = count / 2;
    return Note("Write " + std::to_string(handle), 14);
  }
  // The handle goes into the note, so a call that arrives with another handle fails the comparison
  // even if its result is right.
  int Close(Handle handle) override { return Note("Close " + std::to_string(handle), 15); }
  int Commit(Handle handle) override { return Note("Commit " + std::to_string(handle), 16); }
  int Delete(const std::string& path) override { return Note("Delete " + path, 17); }
  int CreateBeside(const std::string& path, Handle& handle) override {
    handle = 9;
    return Note("CreateBeside " + path, 18);
  }
  int ReplaceWith(Handle handle, const std::string& path, Handle) override {
    return Note("ReplaceWith " + std::to_string(handle) + " " + path, 19);
  }
  int CreateToReplace(const std::string& path, Handle& handle) override {
    handle = 10;
    return Note("CreateToReplace " + path, 32);
  }
  int PutInPlace(Handle handle, const std::string& path) override {
    return Note("PutInPlace " + std::to_string(handle) + " " + path, 33);
  }
  int LetWaitersIn(Handle handle) override { return Note("LetWaitersIn " + std::to_string(handle), 20); }
  int ClaimFolder(const std::string& path) override { return Note("ClaimFolder " + path, 21); }
  int SameFile(const std::string& first, const std::string&, bool& same) override {
    // The caller starts with false, so true can only have come from here.
    same = true;
    return Note("SameFile " + first, 24);
  }
  int FindFirst(const std::string& pattern, std::uint8_t, platform::FindResult& area) override {
    // Search results travel back in the area, so a name of its own for each of the two search
    // calls shows that the caller's area was filled by the right one.
    area.name = "FOUND.TXT";
    return Note("FindFirst " + pattern, 25);
  }
  int FindNext(platform::FindResult& area) override {
    area.name = "NEXT.TXT";
    return Note("FindNext", 26);
  }
  // The drive itself is the return value here, not an error code, so 27 merely has to come back
  // unchanged.
  int CurrentDrive() override { return Note("CurrentDrive", 27); }
  int CurrentDirectory(int drive, std::string& directory) override {
    directory = "BBS";
    return Note("CurrentDirectory " + std::to_string(drive), 28);
  }
  int GetDeviceInfo(Handle handle, std::uint16_t& info) override {
    // Shows up as decimal 128 in the expected answer.
    info = 0x80;
    return Note("GetDeviceInfo " + std::to_string(handle), 29);
  }
  int SetDeviceInfo(Handle handle, std::uint16_t) override {
    return Note("SetDeviceInfo " + std::to_string(handle), 30);
  }
  int ExtendedError() override { return Note("ExtendedError", 31); }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler) override {
    // The call returns nothing, so the 0 goes nowhere; Note is used only for its entry in the
    // list.
    Note("SetCriticalErrorHandler", 0);
  }
  platform::HostCause LastHostCause() override {
    Note("LastHostCause", 0);
    // A whole structure is returned by value; the table compares its middle field, the reason.
    return {"/host/file", "a reason", "a remedy"};
  }
  int Ask(const platform::HostQuery& query, platform::HostAnswer& answer) override {
    answer.number = 4096;
    answer.text = "/srv/bbs";
    // The question goes into the note as its number, followed by the path and the drive, so all
    // three parts of the query are compared.
    return Note("Ask " + std::to_string(static_cast<int>(query.question)) + " " + query.path + " " +
                    std::to_string(query.drive),
                35);
  }

 private:
  // Returns the result it is given, so that an override can note the call and answer it in one
  // statement.
  int Note(std::string call, int result) {
    calls.push_back(std::move(call));
    return result;
  }
};

struct Forwarded {
  // Serves twice: as the note expected from the files beneath, and as the trace label printed when
  // the row fails.
  const char* call;
  // Makes the call through the injector; returns what it answered, as text.
  std::function<std::string(platform::Files&)> make;
  // The result code first, then any output value after a slash: "11/7" is result 11 with handle 7.
  std::string expected_answer;
};

TEST(FaultInjectorForwarding, EveryFileCallReachesTheFilesBeneathWithItsOutcome) {
  // Each row pairs a call with the note and the answer that NotingFiles gives for it. The handles
  // 5, 9 and 10 in the rows were not opened through the injector beforehand, so it must also pass
  // on handles it has not seen. A new file service needs an override above and a row here.
  const std::vector<Forwarded> table = {
      {"Open C:\\A", [](platform::Files& f) { Handle h = 0; int r = f.Open("C:\\A", platform::OpenAccess::kReadOnly, h); return std::to_string(r) + "/" + std::to_string(h); }, "11/7"},
      {"Create C:\\B", [](platform::Files& f) { Handle h = 0; int r = f.Create("C:\\B", 0, h); return std::to_string(r) + "/" + std::to_string(h); }, "12/8"},
      {"Read 5", [](platform::Files& f) { char b[10]; std::size_t d = 0; int r = f.Read(5, b, 10, d); return std::to_string(r) + "/" + std::to_string(d); }, "13/5"},
      {"Write 5", [](platform::Files& f) { char b[10] = {}; std::size_t d = 0; int r = f.Write(5, b, 10, d); return std::to_string(r) + "/" + std::to_string(d); }, "14/5"},
      {"Close 5", [](platform::Files& f) { return std::to_string(f.Close(5)); }, "15"},
      {"Commit 5", [](platform::Files& f) { return std::to_string(f.Commit(5)); }, "16"},
      {"Delete C:\\C", [](platform::Files& f) { return std::to_string(f.Delete("C:\\C")); }, "17"},
      {"CreateBeside C:\\D", [](platform::Files& f) { Handle h = 0; int r = f.CreateBeside("C:\\D", h); return std::to_string(r) + "/" + std::to_string(h); }, "18/9"},
      {"ReplaceWith 9 C:\\D", [](platform::Files& f) { return std::to_string(f.ReplaceWith(9, "C:\\D", 5)); }, "19"},
      {"CreateToReplace C:\\D", [](platform::Files& f) { Handle h = 0; int r = f.CreateToReplace("C:\\D", h); return std::to_string(r) + "/" + std::to_string(h); }, "32/10"},
      {"PutInPlace 10 C:\\D", [](platform::Files& f) { return std::to_string(f.PutInPlace(10, "C:\\D")); }, "33"},
      {"LetWaitersIn 9", [](platform::Files& f) { return std::to_string(f.LetWaitersIn(9)); }, "20"},
      {"ClaimFolder C:\\E", [](platform::Files& f) { return std::to_string(f.ClaimFolder("C:\\E")); }, "21"},
      {"SameFile C:\\F", [](platform::Files& f) { bool same = false; int r = f.SameFile("C:\\F", "C:\\G", same); return std::to_string(r) + "/" + (same ? "same" : "other"); }, "24/same"},
      {"FindFirst C:\\*.*", [](platform::Files& f) { platform::FindResult a; int r = f.FindFirst("C:\\*.*", 0, a); return std::to_string(r) + "/" + a.name; }, "25/FOUND.TXT"},
      {"FindNext", [](platform::Files& f) { platform::FindResult a; int r = f.FindNext(a); return std::to_string(r) + "/" + a.name; }, "26/NEXT.TXT"},
      {"CurrentDrive", [](platform::Files& f) { return std::to_string(f.CurrentDrive()); }, "27"},
      {"CurrentDirectory 3", [](platform::Files& f) { std::string d; int r = f.CurrentDirectory(3, d); return std::to_string(r) + "/" + d; }, "28/BBS"},
      {"GetDeviceInfo 5", [](platform::Files& f) { std::uint16_t i = 0; int r = f.GetDeviceInfo(5, i); return std::to_string(r) + "/" + std::to_string(i); }, "29/128"},
      {"SetDeviceInfo 5", [](platform::Files& f) { return std::to_string(f.SetDeviceInfo(5, 0)); }, "30"},
      {"ExtendedError", [](platform::Files& f) { return std::to_string(f.ExtendedError()); }, "31"},
      {"LastHostCause", [](platform::Files& f) { return f.LastHostCause().reason; }, "a reason"},
      {"Ask 3 C:\\H 2", [](platform::Files& f) {
         platform::HostAnswer a;
         int r = f.Ask({platform::HostQuestion::kFreeSpace, "C:\\H", 2}, a);
         // The double slash in the expected text is the separator followed by the leading slash of
         // "/srv/bbs".
         return std::to_string(r) + "/" + std::to_string(a.number) + "/" + a.text;
       }, "35/4096//srv/bbs"},
  };
  for (const Forwarded& forwarded : table) {
    SCOPED_TRACE(forwarded.call);
    // Fresh files and a fresh injector for each row keep the list down to the one call. No fault
    // is aimed at this injector, so nothing but forwarding should happen.
    NotingFiles beneath;
    FaultInjector injector(beneath);
    // The call is made inside this comparison, so it must come before the check of the notes.
    EXPECT_EQ(forwarded.make(injector), forwarded.expected_answer);
    EXPECT_EQ(beneath.calls, (std::vector<std::string>{forwarded.call}));
  }
}

// The critical-error handler is the injector's own: it raises the device
// failures it injects through it, and hands it on for the files beneath.
TEST(FaultInjectorForwarding, TheCriticalErrorHandlerIsHandedOn) {
  NotingFiles beneath;
  FaultInjector injector(beneath);
  // The handler does nothing because only its arrival beneath is checked. This call has no answer
  // to compare, so it stands apart from the table above.
  injector.SetCriticalErrorHandler([](const platform::CriticalError&) {});
  EXPECT_EQ(beneath.calls, (std::vector<std::string>{"SetCriticalErrorHandler"}));
}

}  // namespace
}  // namespace lopshear::sim
