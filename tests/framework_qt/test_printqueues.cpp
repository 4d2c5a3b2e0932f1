// Printing through a real print system: a CUPS scheduler of the test's own with a queue whose output
// the test reads. A job the queue refuses, that cannot reach a stopped scheduler, or that has no queue
// left is said with the queue and the cause; a paused queue that holds the job is said once; a deleted
// queue gives way to the default one; after each fault is undone the next job arrives, in the same
// process. A cancelled print or page-setup dialog during an outage leaves the printer as it was.
// A job the print system takes and later stops, aborts or cancels is said once, with the queue and the
// scheduler's reason, and never inside a running print; a queue stopped by its failed device is told
// apart from a paused one. A scheduler that hangs (SIGSTOP) is said as not answering within the limit at
// every step, while the windows keep answering. An instance of a queue as the default is printed on with
// its own options.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/keepanswering.h"
#include "framework/printgate.h"
#include "framework/qt/printer.h"
#include "framework/qt/printqueues.h"
#include "support/cupsd.h"
#include "support/pdfpeers.h"
#include "support/qtapp.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

constexpr char kQueue[] = "Quorel_Test";

// One page with a black box, printed on Printer; the job's failure is raised.
void PrintPage(QPrinter& printer) {
  TPrinterJob job(printer);
  job.Painter().fillRect(QRect(100, 100, 400, 300), Qt::black);
  job.End();
}

// What printing a page raised ("" when it went through).
std::string PrintFailure(QPrinter& printer) {
  try {
    PrintPage(printer);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// True once the queue's file holds a whole one-page document.
bool Arrived(const std::string& output) {
  return WaitUntil([&] { return fs::exists(output) && ReadPdfInfo(output).pages == 1; }, 20000);
}

class PrintQueues : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TCupsd::Available()) GTEST_SKIP() << "the CUPS scheduler is not installed";
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
    TestApp();
    cupsd_ = std::make_unique<TCupsd>();
    ASSERT_TRUE(cupsd_->Running());
    ASSERT_TRUE(cupsd_->AddQueue(kQueue));
  }

  std::unique_ptr<TCupsd> cupsd_;
};

struct TFault {
  const char* name;
  std::function<void(TCupsd&)> make, undo;
  const char* failure;  // what the print raises; null when it goes through
  bool noPrinter;       // raised as "nowhere to print"
  const char* said;     // the message the print shows; null for none
};

}  // namespace

TEST_F(PrintQueues, EachFaultIsSaidAndTheNextPrintAfterItArrives) {
  const TFault faults[] = {
      {"refused",
       [](TCupsd& c) { c.Run({"cupsreject", "-r", "Out of paper", kQueue}); },
       [](TCupsd& c) { c.Run({"cupsaccept", kQueue}); },
       "Cannot start printing on \"Quorel_Test\". The printer does not accept jobs: Out of paper.", false, nullptr},
      {"scheduler stopped", [](TCupsd& c) { c.Stop(); }, [](TCupsd& c) { c.Start(); },
       "Cannot start printing on \"Quorel_Test\". The print service (CUPS) is not running.", false, nullptr},
      {"queue deleted", [](TCupsd& c) { c.Run({"lpadmin", "-x", kQueue}); },
       [](TCupsd& c) { c.AddQueue(kQueue); }, kNoPrinterInstalled, true, nullptr},
      {"paused", [](TCupsd& c) { c.Run({"cupsdisable", kQueue}); }, [](TCupsd& c) { c.Run({"cupsenable", kQueue}); },
       nullptr, false, "The printer \"Quorel_Test\" is paused: the job waits in its queue."},
  };
  QPrinter printer(QPrinter::HighResolution);
  ASSERT_EQ(printer.printerName().toStdString(), kQueue);
  const std::string output = cupsd_->Output(kQueue);
  EXPECT_EQ(PrintFailure(printer), "");
  EXPECT_TRUE(Arrived(output));

  for (const TFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fs::remove(output);
    fault.make(*cupsd_);
    std::vector<std::string> said;
    try {
      TScriptedMessages messages;
      PrintPage(printer);
      if (fault.failure) ADD_FAILURE() << "the print went through";
      for (const TMessageRequest& r : messages.Requests()) said.push_back(r.text);
    } catch (const ENoPrinter& e) {
      EXPECT_TRUE(fault.noPrinter);
      EXPECT_STREQ(e.what(), fault.failure);
    } catch (const EPrinter& e) {
      EXPECT_FALSE(fault.noPrinter);
      EXPECT_STREQ(e.what(), fault.failure ? fault.failure : "");
    }
    EXPECT_EQ(said, fault.said ? std::vector<std::string>{fault.said} : std::vector<std::string>{});
    if (fault.said) {
      EXPECT_EQ(cupsd_->PendingJobs(kQueue), 1);  // held, not lost
    }
    fault.undo(*cupsd_);
    // A held job prints once the queue is resumed; otherwise the next print arrives.
    if (!fault.said) {
      EXPECT_EQ(PrintFailure(printer), "");
    }
    EXPECT_TRUE(Arrived(output));
    EXPECT_EQ(printer.printerName().toStdString(), kQueue);
  }
}

// The chosen queue is deleted while another is the default: the print goes there and says so once.
TEST_F(PrintQueues, ADeletedQueueGivesWayToTheDefaultOneWithOneWord) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  ASSERT_TRUE(cupsd_->AddQueue("Other", false));
  ASSERT_TRUE(cupsd_->Run({"lpadmin", "-x", kQueue}));
  ASSERT_TRUE(cupsd_->Run({"lpadmin", "-d", "Other"}));
  for (int print = 0; print < 2; ++print) {
    fs::remove(cupsd_->Output("Other"));
    TScriptedMessages messages;
    EXPECT_EQ(PrintFailure(printer), "");
    std::vector<std::string> said;
    for (const TMessageRequest& r : messages.Requests()) said.push_back(r.text);
    EXPECT_EQ(said, print == 0 ? std::vector<std::string>{"The printer \"Quorel_Test\" is no longer installed. "
                                                           "Printing on \"Other\", the default printer."}
                               : std::vector<std::string>{});
    ASSERT_TRUE(Arrived(cupsd_->Output("Other")));
    const TPdfInfo info = ReadPdfInfo(cupsd_->Output("Other"));
    EXPECT_GT(info.width, info.height) << "the page set up is kept";
  }
  EXPECT_EQ(printer.printerName().toStdString(), "Other");
}

// With the scheduler stopped, the print and page-setup dialogs are opened and cancelled (Qt's dialog
// then offers only a file): the program's printer keeps its queue and page, and once the scheduler is
// back the next print reaches the queue.
TEST_F(PrintQueues, ACancelledDialogDuringAnOutageChangesNothing) {
  QPrinter& printer = Printer();
  ASSERT_EQ(printer.printerName().toStdString(), kQueue);
  printer.setPageOrientation(QPageLayout::Landscape);
  cupsd_->Stop();
  TDialogHandlers saved = SetDialogHandlers({});
  InstallQtFramework();
  const auto cancelSoon = [] {
    QTimer::singleShot(300, [] {
      if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
  };
  TPrintDialogRequest request;
  cancelSoon();
  EXPECT_FALSE(ExecutePrintDialog(request));
  cancelSoon();
  EXPECT_FALSE(ExecutePageSetupDialog());
  SetDialogHandlers(std::move(saved));
  SetMessageHandler(nullptr);

  EXPECT_EQ(printer.printerName().toStdString(), kQueue);
  EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
  EXPECT_TRUE(printer.outputFileName().isEmpty());
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

  ASSERT_TRUE(cupsd_->Start());
  TScriptedMessages messages;
  EXPECT_EQ(PrintFailure(printer), "");
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_TRUE(Arrived(cupsd_->Output(kQueue)));
}

namespace {

// The message boxes said so far, while Qt's event loop runs (the job watch posts its reports to it)
// until Count are said or TimeoutMs has passed.
std::vector<std::string> SaidWithin(const TScriptedMessages& messages, size_t count, int timeoutMs) {
  WaitUntil([&] {
    QCoreApplication::processEvents();
    return messages.Requests().size() >= count;
  }, timeoutMs);
  std::vector<std::string> said;
  for (const TMessageRequest& r : messages.Requests()) said.push_back(r.text);
  return said;
}

// The newest job the scheduler has, with the value of its attribute Name ("" when it has none).
std::string NewestJobAttribute(const char* name) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  int newest = 0;
  for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
  cupsFreeJobs(count, jobs);
  if (newest == 0) return "";
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
               ("ipp://localhost/jobs/" + std::to_string(newest)).c_str());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string value;
  if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
    char text[256];
    ippAttributeString(a, text, sizeof text);
    value = text;
  }
  ippDelete(response);
  return value;
}

struct TLaterFault {
  const char* name;
  std::function<bool(TCupsd&, const std::string& folder)> make;  // makes the queue "Later" the default
  std::function<void(TCupsd&)> afterPrint;                        // done once the job was taken
  const char* printSays;              // the box at the end of the print, or null
  bool mayFailAtTheEnd;               // the print itself may already find it and fail with the words
  std::vector<const char*> reported;  // the parts of the words that follow, in order
};

// The words for a stopped queue of its failed device.
bool SaysStoppedQueue(const std::string& text) {
  return text.rfind("The printer \"Later\" has stopped: ", 0) == 0 &&
         text.find(". The job waits in its queue.") != std::string::npos;
}

}  // namespace

// Each job is taken, then the print system stops, aborts or cancels it, or stops its queue: the program
// says so once, naming the queue and giving the scheduler's reason, in an "Error" box (or as the print's
// failure when the queue had stopped before the print ended), and says nothing more while it watches on.
TEST_F(PrintQueues, AJobThePrintSystemTakesAndThenStopsIsSaidOnceWithTheReason) {
  const TLaterFault faults[] = {
      {"output folder missing",
       [](TCupsd& c, const std::string& folder) {
         return c.AddQueue("Later", true, "file://" + folder + "/missing/out.pdf");
       },
       nullptr, nullptr, false, {"The print system stopped the job on \"Later\" (", ")."}},
      {"device failed",
       [](TCupsd& c, const std::string&) {
         return c.AddQueue("Later", true, "serial:/dev/quorel-no-such-port") &&
                c.Run({"lpadmin", "-p", "Later", "-o", "printer-error-policy=stop-printer"});
       },
       nullptr, nullptr, true, {"The printer \"Later\" has stopped: ", ". The job waits in its queue."}},
      {"cancelled",
       [](TCupsd& c, const std::string&) { return c.AddQueue("Later", true) && c.Run({"cupsdisable", "Later"}); },
       [](TCupsd& c) { c.Run({"cancel", "-a", "Later"}); },
       "The printer \"Later\" is paused: the job waits in its queue.", false,
       {"The print system cancelled the job on \"Later\" (", ")."}},
  };
  for (const TLaterFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    cupsd_->Run({"lpadmin", "-x", "Later"});
    TTempDir folder;
    ASSERT_TRUE(fault.make(*cupsd_, folder.path));
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_EQ(printer.printerName().toStdString(), "Later");
    TScriptedMessages messages;
    std::string told = PrintFailure(printer);
    if (!fault.mayFailAtTheEnd) {
      EXPECT_EQ(told, "");
    }
    const size_t boxes = fault.printSays ? 1 : 0;
    if (fault.printSays) {
      EXPECT_EQ(SaidWithin(messages, boxes, 0), std::vector<std::string>{fault.printSays});
    }
    if (fault.afterPrint) fault.afterPrint(*cupsd_);
    if (told.empty()) {
      const std::vector<std::string> said = SaidWithin(messages, boxes + 1, 15000);
      ASSERT_EQ(said.size(), boxes + 1);
      told = said.back();
      EXPECT_EQ(messages.Requests().back().caption, "Error");
    }
    size_t at = 0;
    for (const char* part : fault.reported) {
      at = told.find(part, at);
      EXPECT_NE(at, std::string::npos) << '"' << told << "\" lacks \"" << part << '"';
    }
    // Said once: the watch goes on without another word.
    EXPECT_LE(SaidWithin(messages, boxes + 2, 3000).size(), boxes + 1);
  }

  // A queue its device stopped holds the next job: the print fails with those words, not as paused.
  cupsd_->Run({"lpadmin", "-x", "Later"});
  ASSERT_TRUE(faults[1].make(*cupsd_, ""));
  QPrinter printer(QPrinter::HighResolution);
  TScriptedMessages messages;
  std::string first = PrintFailure(printer);
  if (first.empty()) {
    const std::vector<std::string> said = SaidWithin(messages, 1, 15000);
    ASSERT_EQ(said.size(), 1u);
    first = said[0];
  }
  EXPECT_TRUE(SaysStoppedQueue(first)) << first;
  const std::string second = PrintFailure(printer);
  EXPECT_TRUE(SaysStoppedQueue(second)) << second;
  EXPECT_NE(second.find("Unable to open serial port"), std::string::npos) << "the scheduler's own words: " << second;
  EXPECT_EQ(cupsd_->PendingJobs("Later"), 2);  // both held, neither lost
}

// The late "Error" box of a stopped job never opens inside a running print (it would hold that print
// until answered): it is kept while the print runs and said once it has ended.
TEST_F(PrintQueues, AStoppedJobIsSaidOnlyOnceARunningPrintHasEnded) {
  TTempDir folder;
  ASSERT_TRUE(cupsd_->AddQueue("Later", true, "file://" + folder.path + "/missing/out.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  ASSERT_EQ(printer.printerName().toStdString(), "Later");
  TScriptedMessages messages;
  ASSERT_EQ(PrintFailure(printer), "");
  {
    const TPrintRunning print;
    EXPECT_TRUE(WaitUntil([] {
      QCoreApplication::processEvents();
      return WaitingAfterPrint() == 1;
    }, 15000)) << "the watch did not report the stopped job";
    EXPECT_TRUE(messages.Requests().empty());
  }
  const std::vector<std::string> said = SaidWithin(messages, 1, 5000);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("The print system stopped the job on \"Later\" (", 0), 0u) << said[0];
}

// A scheduler that takes connections but answers nothing (stopped with SIGSTOP, as a hung print server):
// every step that asks it ends within the limit with the words that say so, the windows' hook runs
// throughout, and once the scheduler goes on the next print arrives.
TEST_F(PrintQueues, AHungSchedulerIsSaidWithinTheLimitWhileTheWindowsKeepAnswering) {
  QElapsedTimer sinceAnswered;
  qint64 longestSilence = 0;
  SetKeepAnsweringHandler([&] {
    longestSilence = std::max(longestSilence, sinceAnswered.restart());
  });
  QPrinter printer(QPrinter::HighResolution);
  const std::string noAnswer = "The print service (CUPS) did not answer within " +
                               std::to_string(kPrintSystemLimitMs / 1000) + " seconds.";
  QPrinter other(QPrinter::HighResolution);
  std::unique_ptr<TPrinterJob> started;  // a job begun on Other before the scheduler hangs
  struct TStep {
    const char* name;
    std::function<std::string()> run;  // what the step says
    std::string says;
  };
  const TStep steps[] = {
      {"a job starts", [&] { return PrintFailure(printer); }, "Cannot start printing on \"Quorel_Test\". " + noAnswer},
      {"a job is handed over",
       [&] {
         try {
           started->End();
           return std::string();
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
       },
       "The job did not reach \"Quorel_Test\". " + noAnswer},
      {"the print dialog opens",
       [&] {
         std::string offered = "not asked";
         RunPrinterDialog(printer, [&](QPrinter& copy) {
           offered = copy.printerName().toStdString();
           return false;
         });
         return offered;
       },
       ""},  // no queue offered: a file only, as without a print system
      {"the program's printer is made", [] { return Printer().printerName().toStdString(); }, ""},
  };
  started = std::make_unique<TPrinterJob>(other);
  started->Painter().fillRect(QRect(100, 100, 400, 300), Qt::black);
  ASSERT_TRUE(cupsd_->Pause());
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    longestSilence = 0;
    QElapsedTimer took;
    took.start();
    sinceAnswered.start();
    EXPECT_EQ(step.run(), step.says);
    EXPECT_LE(took.elapsed(), kPrintSystemLimitMs + 3000);
    EXPECT_LT(longestSilence, 1000) << "the windows were not let answer for " << longestSilence << " ms";
  }
  SetKeepAnsweringHandler(nullptr);
  started.reset();

  // Once it goes on, both printers print: the program's, made without a queue, on the default one.
  ASSERT_TRUE(cupsd_->Resume());
  for (QPrinter* p : {&printer, &Printer()}) {
    fs::remove(cupsd_->Output(kQueue));
    EXPECT_EQ(PrintFailure(*p), "");
    EXPECT_TRUE(Arrived(cupsd_->Output(kQueue)));
  }
  EXPECT_EQ(Printer().printerName().toStdString(), kQueue);
}

// An instance saved with lpoptions as the user's default is what Qt's printer and print dialog offer:
// the print goes to its queue with the instance's options, and nothing is said.
TEST_F(PrintQueues, AnInstanceAsTheDefaultIsItsQueueWithItsOptions) {
  TTempDir home;
  const TScopedEnv homeEnv("HOME", home.path.c_str());
  ASSERT_TRUE(cupsd_->AddQueue("Other", true));
  ASSERT_TRUE(cupsd_->Run({"lpoptions", "-p", std::string(kQueue) + "/draft", "-o", "print-quality=3"}));
  ASSERT_TRUE(cupsd_->Run({"lpoptions", "-d", std::string(kQueue) + "/draft"}));
  QPrinter printer(QPrinter::HighResolution);
  ASSERT_EQ(printer.printerName().toStdString(), std::string(kQueue) + "/draft");
  for (int print = 0; print < 2; ++print) {
    fs::remove(cupsd_->Output(kQueue));
    TScriptedMessages messages;
    EXPECT_EQ(PrintFailure(printer), "");
    EXPECT_TRUE(messages.Requests().empty());
    EXPECT_TRUE(Arrived(cupsd_->Output(kQueue)));
    EXPECT_EQ(NewestJobAttribute("print-quality"), "draft");  // 3
    EXPECT_EQ(printer.printerName().toStdString(), std::string(kQueue) + "/draft");
  }
}
