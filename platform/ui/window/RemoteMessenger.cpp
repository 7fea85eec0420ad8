/*
 * Lets other programs deliver messages into this program's windows and lists its top-level windows
 * for them. A lazily started thread accepts connections on a packet socket named for this process
 * and reads one request from each. Serve puts that request into the target windows' queues and
 * answers on the same connection. The listener lives until program exit, when it is shut down and
 * the directory entry withdrawn. WaitAnsweringSentMessages lets a thread waiting for a reply keep
 * answering messages sent to it.
 */
#include "platform/ui/window/RemoteMessenger.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/Debug.h"
#include "platform/core/Text.h"
#include "platform/ipc/Listener.h"
#include "platform/ui/messages/WindowDirectory.h"
#include "platform/ui/window/Dispatch.h"
#include "platform/ui/window/Styles.h"
#include "platform/ui/window/WindowTable.h"

namespace platform::remote {

namespace {

// A client that connects and says nothing is dropped after this long.
constexpr std::chrono::milliseconds kRequestWait{1000};

void SendReply(const ipc::Connection& connection, bool delivered, LRESULT result) {
  // The sender may have given up (time-out); a failed send is then expected.
  (void)connection.SendMessage(Encode(Reply{delivered, result}), kReplySize);
}

// One accepted connection, shared by the reply callbacks that answer on it.
void Serve(const std::shared_ptr<const ipc::Connection>& connection, const Request& request) {
  auto& table = WindowTable::Get();
  // Targets are gathered under the table lock and delivered after it is released; a broadcast
  // skips windows being destroyed.
  std::vector<std::pair<HWND, std::shared_ptr<MessageQueue>>> targets;
  {
    std::lock_guard lock(table.mutex());
    if (request.window == kAllTopLevels) {
      for (HWND topLevel : table.topLevels()) {
        if (const auto record = table.Find(topLevel); record && !record->destroying) {
          targets.emplace_back(topLevel, record->queue);
        }
      }
    } else if (const auto record = table.Find(HWND::FromValue(request.window))) {
      targets.emplace_back(record->handle, record->queue);
    }
  }
  // With no target, a broadcast still counts as delivered, while a missing single window does not;
  // the result is 0 either way.
  if (targets.empty()) {
    SendReply(*connection, request.window == kAllTopLevels, 0);
    return;
  }
  const auto wParam = static_cast<WPARAM>(request.wParam);
  const auto lParam = static_cast<LPARAM>(request.lParam);
  // Post queues an MSG. The other non-Send delivery sends with no callback, so nothing waits for
  // the receivers and the reply goes out at once.
  if (request.delivery != Delivery::Send) {
    for (const auto& [window, queue] : targets) {
      if (request.delivery == Delivery::Post) {
        queue->Post(MSG{window, request.message, wParam, lParam, 0});
      } else {
        queue->Send(SentMessage{window, request.message, wParam, lParam, nullptr});
      }
    }
    SendReply(*connection, true, 0);
    return;
  }
  // The reply goes out when the last receiver has answered.
  const auto pending = std::make_shared<std::atomic<std::size_t>>(targets.size());
  // Each callback holds the connection, keeping it open after Serve returns so the listener is not
  // held up. The callback that takes the counter to zero replies, so a broadcast answers with the
  // result of the last receiver to finish.
  for (const auto& [window, queue] : targets) {
    queue->Send(SentMessage{window, request.message, wParam, lParam, [connection, pending](LRESULT result) {
                              if (--*pending == 0) SendReply(*connection, true, result);
                            }});
  }
}

// This program's socket, and the thread that takes one request from each connection.
class Listener {
 public:
  Listener() {
    std::filesystem::path path;
    try {
      // SocketOf may throw. The program then stays unreachable and no thread starts, but the
      // destructor still withdraws the directory entry.
      path = directory::SocketOf(::getpid());
    } catch (const std::exception&) {
      DebugOutput(u"window system: no runtime folder; other programs cannot reach this one\r\n");
      return;
    }
    ipc::IpcResult<ipc::Listener> listener = ipc::Listener::Listen(path, ipc::SocketKind::Packet);
    if (!listener) {
      DebugOutput(u"window system: cannot listen for other programs' messages: " +
                  Utf8ToUtf16(ipc::Describe(listener.error())) + u"\r\n");
      return;
    }
    listener_.emplace(std::move(*listener));
    thread_ = std::thread([this] { Run(); });
  }

  ~Listener() {
    // Shutdown makes the blocked Accept report Closed, so Run returns. The join comes before the
    // reset because Run uses listener_.
    if (thread_.joinable()) {
      listener_->Shutdown();
      thread_.join();
    }
    listener_.reset();
    directory::Withdraw();
  }

  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  void Run() {
    for (;;) {
      // Connections are served one after another on this thread, and other accept errors are
      // retried. A client silent for kRequestWait, a failed receive or an undecodable request is
      // dropped without a reply.
      ipc::IpcResult<ipc::Connection> accepted = listener_->Accept();
      if (!accepted) {
        if (accepted.error() == ipc::IpcError::Closed) return;
        continue;
      }
      const auto connection = std::make_shared<const ipc::Connection>(std::move(*accepted));
      if (!connection->WaitReadable(kRequestWait)) continue;
      const ipc::IpcResult<std::vector<std::byte>> bytes = connection->ReceiveMessage(kRequestSize);
      if (!bytes) continue;
      if (const auto request = DecodeRequest(*bytes)) Serve(connection, *request);
    }
  }

  std::optional<ipc::Listener> listener_;  // set before the thread starts; reset after it ends
  std::thread thread_;
};

}  // namespace

void PublishTopLevels() {
  std::vector<directory::Entry> windows;
  {
    auto& table = WindowTable::Get();
    std::lock_guard lock(table.mutex());
    // A snapshot taken under the lock and published after it is released; windows being destroyed
    // are left out.
    for (HWND topLevel : table.topLevels()) {
      const auto record = table.Find(topLevel);
      if (!record || record->destroying) continue;
      windows.push_back(
          {topLevel, record->windowClass->name, record->text, (record->style & WS_VISIBLE) != 0, record->owner});
    }
  }
  directory::Publish(windows);
}

bool WaitAnsweringSentMessages(int descriptor, std::chrono::steady_clock::time_point deadline) {
  const auto self = MessageQueue::ForThisThread();
  for (;;) {
    // Sent messages are answered before each wait, so a receiver that sends back to this thread
    // while it waits does not stall. A false from Wait before the deadline goes round again, and
    // past the deadline the result is false.
    HandleSentMessages(*self);
    if (self->Wait(deadline, descriptor)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

void EnsureListening() {
  static std::once_flag started;
  // The function-local static is built once, on the first call, and destroyed at program exit,
  // which stops the thread.
  std::call_once(started, [] { static Listener listener; });
}

}  // namespace platform::remote
