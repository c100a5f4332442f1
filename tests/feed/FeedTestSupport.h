#pragma once

#include <string>
#include <vector>

#include <QTest>

#include "core/Errors.h"
#include "feed/ScoreFeed.h"
#include "report/ZoomReport.h"
#include "tests/LargestMessages.h"
#include "tools/send/Datagrams.h"

namespace quorvel::testing {

// An owner that writes down what the feed delivers, in order.
class TRecordingOwner : public IScoreFeedOwner {
  public:
    void FeedHideCommand() override { FEvents.push_back("hide"); }
    void FeedTextMessage(const std::string& text) override { FEvents.push_back("text:" + text); }
    void FeedReportMessage(const std::string&) override {
        FEvents.push_back("report:" + std::to_string(FPanels.Count()));
        if (FFailRefresh)
            throw Exception("Refresh failed");
    }
    // Notes the fragments still held, which must be none by the time an error is reported.
    void FeedError(const std::exception& error) override {
        FEvents.push_back(std::string("error:") + error.what() +
                          " fragments=" + std::to_string(FFeed ? FFeed->Fragments().Count() : -1));
    }
    void FeedShowMessage(const std::string& text) override { FMessages.push_back(text); }
    void FeedNotice(const std::string& text) override { FEvents.push_back("notice:" + text); }

    TZoomReportss FPanels;
    std::vector<std::string> FEvents;
    std::vector<std::string> FMessages;
    TScoreFeed* FFeed = nullptr;
    // Makes the reaction to a report message fail, as a display refresh may.
    bool FFailRefresh = false;
};

// A feed on a free loopback port with a recording owner and a sender aimed at it.
class LoopbackFeed : public ::testing::Test {
  protected:
    void SetUp() override {
        FOwner.FFeed = &FFeed;
        FFeed.Open();
        ASSERT_EQ(FOwner.FMessages, std::vector<std::string>{});
        FSender = std::make_unique<TUdpSender>("127.0.0.1", FFeed.LocalPort(), false);
    }

    void Send(const std::vector<std::string>& datagrams) { FSender->Send(datagrams, {}); }

    // Sends the datagrams and then "MINIMIZE" as a marker that leaves the fragments alone; waits until
    // the marker has been handled and returns what the datagrams delivered.
    std::vector<std::string> Deliver(const std::vector<std::string>& datagrams) {
        const std::size_t start = FOwner.FEvents.size();
        std::size_t hides = 1;
        for (const std::string& datagram : datagrams)
            hides += datagram == "MINIMIZE" ? 1 : 0;
        std::vector<std::string> all = datagrams;
        all.emplace_back("MINIMIZE");
        Send(all);
        const auto handled = [&] {
            std::size_t seen = 0;
            for (std::size_t i = start; i < FOwner.FEvents.size(); ++i)
                seen += FOwner.FEvents[i] == "hide" ? 1 : 0;
            return seen == hides;
        };
        EXPECT_TRUE(QTest::qWaitFor(handled, 5000)) << "the feed did not handle every datagram";
        std::vector<std::string> delivered(FOwner.FEvents.begin() + static_cast<std::ptrdiff_t>(start),
                                           FOwner.FEvents.end());
        if (!delivered.empty() && delivered.back() == "hide")
            delivered.pop_back();
        return delivered;
    }

    TRecordingOwner FOwner;
    TScoreFeed FFeed{FOwner, FOwner.FPanels, 0};
    std::unique_ptr<TUdpSender> FSender;
};

}  // namespace quorvel::testing
