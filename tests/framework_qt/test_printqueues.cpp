// Printing through a real print system: a CUPS scheduler of the test's own with a queue whose output
// the test reads. A job the queue refuses, that cannot reach a stopped scheduler, or that has no queue
// left is said with the queue and the cause; a paused queue that holds the job is said once; a deleted
// queue gives way to the default one; after each fault is undone the next job arrives, in the same
// process. A cancelled print or page-setup dialog during an outage leaves the printer as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/printer.h"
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
