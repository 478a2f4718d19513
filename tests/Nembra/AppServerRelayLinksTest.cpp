// What a notification link may hold of the local server: a link that does
// not read is closed before what waits for it grows large, a link that names
// no live session is closed after a few seconds, a session names only a few
// links, and a link whose session ended is closed. The links here speak the
// protocol by hand, so that they can do what no client does: never read,
// never name a session.
#include "support/AppServerProcess.h"
#include "support/AppServerSignIn.h"
#include "support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsersSql = R"sql(
INSERT INTO TBL_USERS (COUNTER, USER_ID, USER_PASSWORD, FULL_NAME, USER_TYPE, C_ENTERPRISE) VALUES
  (40, 'NURSE', 'nurse', 'Tom Ward', 'USR', 1),
  (41, 'CLERK', 'clerk', 'Ann Desk', 'USR', 1);
)sql";

std::string SetId(const std::string& Session)
{
    return R"({"command":"set", "parameter":"id", "value":")" + Session + "\"}";
}

std::string NotifySession(const std::string& Message, const std::string& Session)
{
    return R"({"command":"notify", "message":")" + Message + R"(", "parameter":"id", "value":")" + Session +
           "\"}";
}

// A WebSocket link to the notification server written by hand: it reads
// only when asked.
class TRawLink
{
  public:
    explicit TRawLink(int Port) : m_socket(Port) {}

    // Sends the opening handshake; with Wait, also reads the server's
    // answer and answers whether it switched protocols.
    bool Open(bool Wait = true)
    {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        if (!m_socket.Connected() || !m_socket.Send(request))
            return false;
        if (!Wait)
            return true;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
        size_t end = std::string::npos;
        while ((end = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!Read(deadline))
                return false;
        const bool switched = m_buffer.rfind("HTTP/1.1 101", 0) == 0;
        m_buffer.erase(0, end + 4);
        return switched;
    }

    // One masked text frame, as a client sends it.
    bool Send(const std::string& Text)
    {
        std::string frame(1, '\x81');
        const size_t size = Text.size();
        if (size < 126) {
            frame += static_cast<char>(0x80 | size);
        } else if (size < 65536) {
            frame += '\xFE';
            frame += static_cast<char>(size >> 8);
            frame += static_cast<char>(size & 0xFF);
        } else {
            frame += '\xFF';
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += static_cast<char>((size >> shift) & 0xFF);
        }
        const char mask[4] = {'\x12', '\x34', '\x56', '\x78'};
        frame.append(mask, 4);
        for (size_t i = 0; i < size; ++i)
            frame += static_cast<char>(Text[i] ^ mask[i % 4]);
        return m_socket.Send(frame);
    }

    // The next text the server sends; '' when the link closed or nothing
    // came in time.
    std::string Next(std::chrono::seconds Within = std::chrono::seconds(20))
    {
        const Clock::time_point deadline = Clock::now() + Within;
        std::string message;
        for (;;) {
            size_t header = 2;
            uint64_t size = 0;
            while (!Frame(header, size))
                if (!Read(deadline))
                    return {};
            const unsigned char first = static_cast<unsigned char>(m_buffer[0]);
            const std::string payload = m_buffer.substr(header, size);
            m_buffer.erase(0, header + size);
            const int opcode = first & 0x0F;
            if (opcode == 0x8)
                return {}; // closed
            if (opcode == 0x1 || opcode == 0x0)
                message += payload;
            if ((first & 0x80) && (opcode == 0x1 || opcode == 0x0))
                return message;
        }
    }

    // Returns once the server has taken everything this link sent (it
    // answers the test command test_history after all that came before).
    bool Sync()
    {
        if (!Send(R"({"command":"test_history"})"))
            return false;
        for (std::string text = Next(); !text.empty(); text = Next())
            if (text.rfind("[history]", 0) == 0)
                return true;
        return false;
    }

    // Reads, dropping what comes, until the server ends the link; false
    // when it is still open at Deadline.
    bool WaitClosed(Clock::time_point Deadline)
    {
        while (!m_closed) {
            if (!Read(Deadline) && !m_closed)
                return false;
            m_buffer.clear();
        }
        return true;
    }

    // Whether the server has ended the link, looked at without reading.
    bool Ended() const
    {
        pollfd p{m_socket.Socket(), POLLRDHUP, 0};
        return m_closed || (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)));
    }

    // Every byte read from the link so far.
    size_t Received() const { return m_received; }

  private:
    // Whether the buffer starts with a whole frame; its header and payload sizes.
    bool Frame(size_t& Header, uint64_t& Size) const
    {
        if (m_buffer.size() < 2)
            return false;
        Size = static_cast<unsigned char>(m_buffer[1]) & 0x7F;
        const size_t extra = Size == 126 ? 2 : Size == 127 ? 8 : 0;
        Header = 2 + extra;
        if (m_buffer.size() < Header)
            return false;
        if (extra) {
            Size = 0;
            for (size_t i = 0; i < extra; ++i)
                Size = Size << 8 | static_cast<unsigned char>(m_buffer[2 + i]);
        }
        return m_buffer.size() >= Header + Size;
    }

    // Appends what arrives before Deadline; false on a timeout, or when the
    // link ended (m_closed).
    bool Read(Clock::time_point Deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
        pollfd p{m_socket.Socket(), POLLIN, 0};
        if (m_closed || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char block[65536];
        const ssize_t n = ::recv(m_socket.Socket(), block, sizeof block, 0);
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        m_buffer.append(block, static_cast<size_t>(n));
        m_received += static_cast<size_t>(n);
        return true;
    }

    TLoopbackClient m_socket;
    std::string m_buffer;
    size_t m_received = 0;
    bool m_closed = false;
};

// A link opened and named by the session, the server having taken it.
std::unique_ptr<TRawLink> NamedLink(const TAppServerProcess& Server, const std::string& Session)
{
    auto link = std::make_unique<TRawLink>(Server.NotifyPort());
    EXPECT_TRUE(link->Open());
    EXPECT_TRUE(link->Send(SetId(Session)));
    EXPECT_TRUE(link->Sync());
    return link;
}

// Whether Condition came true within 20 s, asked every few milliseconds.
template <class Fn> bool WaitUntil(Fn&& Condition)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (!Condition()) {
        if (Clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 5);
    }
    return true;
}

// The descriptors the process has open below Limit.
size_t OpenDescriptors(pid_t Process, size_t Limit = SIZE_MAX)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(Process) + "/fd"))
        count += std::stoull(entry.path().filename().string()) < Limit ? 1 : 0;
    return count;
}

} // namespace

// Before, a link that never read kept all it was sent: 12 texts of 4 MB to
// a few such links took the relay from 23 MB to about 495 MB.
TEST(NotificationRelayLinks, ALinkThatDoesNotReadIsClosedBeforeWhatWaitsForItGrowsLarge)
{
    TAppServerProcess server{
        {"--test-procedures"}, kUsersSql, {TAppServerProcess::SmallSanitizerQuarantine()}};
    const std::string nurse = SignInSession(server, "NURSE", "nurse");
    const std::string clerk = SignInSession(server, "CLERK", "clerk");
    ASSERT_FALSE(nurse.empty());
    ASSERT_FALSE(clerk.empty());
    std::unique_ptr<TRawLink> deaf = NamedLink(server, clerk); // reads nothing from here on
    std::unique_ptr<TRawLink> sender = NamedLink(server, nurse);
    const size_t before = server.PeakMemory();
    ASSERT_GT(before, 0u);

    // A few at a time, so that what the server holds is what waits for the
    // link, not what it has yet to read.
    const std::string text(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(sender->Send(NotifySession(text, clerk))) << i;
        if (i % 5 == 4)
            ASSERT_TRUE(sender->Sync()) << i;
    }
    // Her answer to herself comes after the relay has handled all of them.
    ASSERT_TRUE(sender->Send(NotifySession("done", nurse)));
    EXPECT_EQ(sender->Next(std::chrono::seconds(120)), "done");
    std::cerr << "grew " << (server.PeakMemory() - before) / (1024 * 1024) << " MB\n";
    EXPECT_LT(server.PeakMemory() - before, size_t(48) << 20);

    // Read now, the link gives what was written before it was closed, not 100 MB.
    EXPECT_TRUE(deaf->WaitClosed(Clock::now() + std::chrono::seconds(30)));
    EXPECT_LT(deaf->Received(), size_t(48) << 20);
    // The session's new link is served.
    std::unique_ptr<TRawLink> again = NamedLink(server, clerk);
    ASSERT_TRUE(sender->Send(NotifySession("after", clerk)));
    EXPECT_EQ(again->Next(), "after");
}

// Before, such links stayed open for ever: 1,011 of them used up the
// server's 1,024 descriptors, and new links and sign-ins got no answer. Here
// the server may hold only 60 more descriptors than it has, and 100 links
// come that never name a session.
TEST(NotificationRelayLinks, LinksThatNameNoLiveSessionAreClosedAndASignInIsServedMeanwhile)
{
    TAppServerProcess server{{"--test-procedures", "--notify-name-within", "1"}, kUsersSql};
    const std::string nurse = SignInSession(server, "NURSE", "nurse");
    ASSERT_FALSE(nurse.empty());
    std::unique_ptr<TRawLink> named = NamedLink(server, nurse);
    rlimit previous{};
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, nullptr, &previous), 0);
    const rlimit lowered{OpenDescriptors(server.Pid()) + 60, previous.rlim_max};
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);

    std::vector<std::unique_ptr<TRawLink>> strangers;
    for (int i = 0; i < 100; ++i) {
        strangers.push_back(std::make_unique<TRawLink>(server.NotifyPort()));
        // Those beyond the descriptors wait to be taken; some also name a
        // session that does not exist.
        ASSERT_TRUE(strangers.back()->Open(false)) << i;
        if (i % 10 == 0)
            strangers.back()->Send(SetId("0123456789abcdef0123456789abcdef"));
    }
    // The server takes links in its own time: the sign-in comes once it
    // holds all the descriptors it may (or has begun to close links).
    EXPECT_TRUE(WaitUntil([&] {
        return OpenDescriptors(server.Pid(), lowered.rlim_cur) == lowered.rlim_cur ||
               std::any_of(strangers.begin(), strangers.end(), [](const auto& s) { return s->Ended(); });
    })) << OpenDescriptors(server.Pid(), lowered.rlim_cur)
        << " of " << lowered.rlim_cur << " descriptors";
    const std::string clerk = SignInSession(server, "CLERK", "clerk");
    EXPECT_FALSE(clerk.empty()) << "the sign-in got no answer";
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    for (size_t i = 0; i < strangers.size(); ++i)
        EXPECT_TRUE(strangers[i]->WaitClosed(deadline)) << i;

    // The link that named its session outlived them, and new links are taken again.
    std::unique_ptr<TRawLink> late = NamedLink(server, clerk);
    ASSERT_TRUE(late->Send(NotifySession("still here", nurse)));
    EXPECT_EQ(named->Next(), "still here");
}

// A client keeps one link, and opens another when its link seems dead; its
// session's links end with the session.
TEST(NotificationRelayLinks, ASessionNamesAFewLinksWhichEndWithIt)
{
    TAppServerProcess server{{"--test-procedures"}, kUsersSql};
    const std::string nurse = SignInSession(server, "NURSE", "nurse");
    const std::string clerk = SignInSession(server, "CLERK", "clerk");
    std::vector<std::unique_ptr<TRawLink>> links;
    for (int i = 0; i < 5; ++i)
        links.push_back(NamedLink(server, nurse));
    EXPECT_TRUE(links[0]->WaitClosed(Clock::now() + std::chrono::seconds(20))) << "the oldest of five";

    std::unique_ptr<TRawLink> other = NamedLink(server, clerk);
    ASSERT_TRUE(other->Send(NotifySession("to her", nurse)));
    for (size_t i = 1; i < links.size(); ++i)
        EXPECT_EQ(links[i]->Next(), "to her") << i;

    SignOutSession(server, nurse);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    for (size_t i = 1; i < links.size(); ++i)
        EXPECT_TRUE(links[i]->WaitClosed(deadline)) << i;
    ASSERT_TRUE(other->Send(NotifySession("to myself", clerk)));
    EXPECT_EQ(other->Next(), "to myself") << "a live session's link stays";
}
