// Whole messages sent in one burst, with no pause between datagrams, as a host that does not pace its
// datagrams sends them: the feed must hold them while it is idle, busy or suspended.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/feed/FeedTestSupport.h"

namespace quorvel::testing {
namespace {

using Datagrams = std::vector<std::string>;
using Events = std::vector<std::string>;

// Takes CAP_NET_ADMIN out of the calling thread's effective capabilities for its lifetime, so that the
// socket is made as an unprivileged process makes it (no SO_RCVBUFFORCE). Nothing to do where the
// process lacks it anyway.
class TWithoutNetAdmin {
  public:
    TWithoutNetAdmin() {
        if (syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
        reduced[0].effective &= ~(1u << CAP_NET_ADMIN);
        FRestore = syscall(SYS_capset, &FHeader, reduced) == 0;
    }
    ~TWithoutNetAdmin() {
        if (FRestore)
            syscall(SYS_capset, &FHeader, FSaved);
    }
    TWithoutNetAdmin(const TWithoutNetAdmin&) = delete;
    TWithoutNetAdmin& operator=(const TWithoutNetAdmin&) = delete;

    // Whether the calling thread may act as a network administrator.
    static bool Held() {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        return syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_NET_ADMIN)) != 0;
    }

  private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
    bool FRestore = false;
};

// An owner that notes each report by its first panel's title and each text by its length, and may act
// while it handles a report.
class TReportOwner : public TRecordingOwner {
  public:
    void FeedTextMessage(const std::string& text) override {
        FEvents.push_back(text.size() < 100 ? "text:" + text : "text of " + std::to_string(text.size()) + " bytes");
    }
    void FeedReportMessage(const std::string&) override {
        FEvents.push_back("report:" + FPanels.Items(0)->Items(0)->FTitle);
        if (FOnReport)
            FOnReport();
    }
    std::function<void()> FOnReport;
};

// The feed opened as the process is, or opened without the right to force a receive buffer beyond the
// system's limit.
class BurstFeed : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        {
            std::optional<TWithoutNetAdmin> unprivileged;
            if (GetParam())
                unprivileged.emplace();
            FFeed.Open();
        }
        ASSERT_EQ(FOwner.FMessages, std::vector<std::string>{});
        FSender = std::make_unique<TUdpSender>("127.0.0.1", FFeed.LocalPort(), false);
    }

    // Waits until the owner has seen the events.
    bool WaitForEvents(std::size_t count) {
        return RunEventLoopUntil([&] { return FOwner.FEvents.size() >= count; });
    }

    TReportOwner FOwner;
    TScoreFeed FFeed{FOwner, FOwner.FPanels, 0};
    std::unique_ptr<TUdpSender> FSender;
};

TEST_P(BurstFeed, IdleFeedAssemblesTwoLargestMessagesSentBackToBack) {
    const Datagrams burst = LargestMessages({"A", "B"});
    std::thread sending([&] { FSender->Send(burst, {}); });
    const bool arrived = WaitForEvents(2);
    sending.join();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(FOwner.FEvents, (Events{"report:A 0", "report:B 0"}));
    EXPECT_EQ(FFeed.Fragments().Count(), 0);
}

TEST_P(BurstFeed, BusyFeedAssemblesTwoLargestMessagesThatArriveWhileItDraws) {
    // While the first report is handled, two more arrive in one burst, and the handling goes on for a
    // while, as drawing a large report does.
    FOwner.FOnReport = [&] {
        if (FOwner.FEvents.size() == 1) {
            FSender->Send(LargestMessages({"B", "C"}), {});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    };
    FSender->Send(LargestMessages({"A"}), {});
    EXPECT_TRUE(WaitForEvents(3));
    EXPECT_EQ(FOwner.FEvents, (Events{"report:A 0", "report:B 0", "report:C 0"}));
}

TEST_P(BurstFeed, SuspendedFeedDeliversTwoLargestMessagesAfterResuming) {
    FFeed.Suspend();
    FSender->Send(LargestMessages({"A", "B"}), {});
    EXPECT_FALSE(RunEventLoopUntil([&] { return !FOwner.FEvents.empty(); }, 300));
    EXPECT_EQ(FOwner.FEvents, Events{});
    EXPECT_EQ(FFeed.Fragments().Count(), 0);
    EXPECT_TRUE(FFeed.Waiting());

    FFeed.Resume();
    EXPECT_TRUE(WaitForEvents(2));
    EXPECT_EQ(FOwner.FEvents, (Events{"report:A 0", "report:B 0"}));
    EXPECT_FALSE(FFeed.Waiting());
}

// Each datagram is handled by its own event, in the order of arrival: two hundred one-fragment messages
// sent in one burst come out whole and in order.
TEST_P(BurstFeed, BurstOfSmallMessagesKeepsArrivalOrder) {
    Datagrams burst;
    Events expected;
    for (int i = 0; i < 200; ++i) {
        burst.push_back("00#" + std::to_string(i));
        burst.push_back(i % 2 == 0 ? "00" : "99");
        expected.push_back("text:#" + std::to_string(i));
    }
    FSender->Send(burst, {});
    EXPECT_TRUE(WaitForEvents(expected.size()));
    EXPECT_EQ(FOwner.FEvents, expected);
}

long SystemReceiveBufferLimit() {
    long bytes = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> bytes;
    return bytes;
}

// The receive buffer is enlarged beyond the system's limit where the process may, and up to that limit
// where it may not. The kernel reports twice the figure asked for.
TEST_P(BurstFeed, ReceiveBufferIsEnlargedAsFarAsAllowed) {
    const bool forced = !GetParam() && TWithoutNetAdmin::Held();
    const long wanted = 1 << 20;
    EXPECT_GE(FFeed.ReceiveBufferBytes(), 2 * (forced ? wanted : std::min(wanted, SystemReceiveBufferLimit())));
}

INSTANTIATE_TEST_SUITE_P(Privileges, BurstFeed, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithoutNetAdmin" : "AsStarted";
                         });

}  // namespace
}  // namespace quorvel::testing
