/*
 * Answers the logon messages from state that the setters prepare. On the host side the handshake
 * decides the key in force, the logon decrypts with it, checks users_ and picks the download, and
 * the order ID request draws on the grant settings. Setters, counters and these handlers share
 * lock_; the handlers build their replies under it and send after releasing it, so a slow write
 * does not block the other calls.
 */
#include "hostsim/logon_host.h"

#include <array>
#include <cstdlib>

#include "corvalinx.h"
#include "hostsim/frame_codec.h"
#include "hostsim/tag_value_writer.h"

namespace hostsim {
namespace {

// The output is read up to its first zero byte, and a failed call gives an empty string with ok
// false, so callers must test ok rather than the text.
std::string Decrypt(const std::string& key, const std::string& encrypted, bool& ok) {
  std::array<char, 1000> output{};
  ok = ENC_DecryptPassword(key.c_str(), encrypted.data(), static_cast<int>(encrypted.size()),
                           output.data(), static_cast<int>(output.size())) == ENC_OK;
  return ok ? std::string(output.data()) : std::string();
}

// The fixed-width 0067: the code, blanks, and a number at positions 136 to 145.
std::string HandshakeReply() {
  std::string body(146, ' ');
  body.replace(0, 4, "0067");
  body.replace(136, 10, "0000000042");
  return body;
}

}  // namespace

std::string FieldValue(const std::string& payload, const std::string& tag) {
  // Only the start of a field is compared, so a tag inside a value or at the end of a longer tag
  // does not match. In Usr=ab, 0x01, Flg=2 the search for Flg moves from 0 to 7 and returns the
  // one character at 11.
  const std::string wanted = tag + "=";
  std::size_t start = 0;
  while (start < payload.size()) {
    std::size_t end = payload.find('\x01', start);
    if (end == std::string::npos) end = payload.size();
    if (payload.compare(start, wanted.size(), wanted) == 0) {
      return payload.substr(start + wanted.size(), end - start - wanted.size());
    }
    start = end + 1;
  }
  return {};
}

bool AsksFullDownload(const std::string& flags) {
  char* end = nullptr;
  // Reads only the leading decimal number: "06X" gives 6, which contains the 2, and "05X" gives 5,
  // which does not. Text without a leading number asks for no full download.
  const long value = std::strtol(flags.c_str(), &end, 10);
  return end != flags.c_str() && (value & 2) != 0;
}

LogonHost::LogonHost(SimServer& host, SimServer* price) : host_(host) {
  host.OnMessage("3361", [this](SimServer& server, const ReceivedFrame&) { OnHandshake(server); });
  host.OnMessage("3362",
                 [this](SimServer& server, const ReceivedFrame& frame) { OnLogon(server, frame); });
  host.OnMessage("3341", [this](SimServer& server, const ReceivedFrame&) { OnOrderIDs(server); });
  if (price != nullptr) {
    price->OnMessage("0066",
                     [](SimServer& server, const ReceivedFrame&) { server.SendFrame(HandshakeReply()); });
  }
}

void LogonHost::SetKeyReply(KeyReply reply, std::string key) {
  Locked([&] {
    keyReply_ = reply;
    key_ = std::move(key);
  });
}

void LogonHost::AddUser(const std::string& user, const std::string& password) {
  Locked([&] { users_[user] = password; });
}

void LogonHost::SetRefusal(int status, std::string text) {
  Locked([&] {
    refusalStatus_ = status;
    refusalText_ = std::move(text);
  });
}

void LogonHost::ClearRefusal() {
  Locked([&] { refusalStatus_ = -1; });
}

void LogonHost::SetGrant(std::vector<std::string> ids, int status) {
  Locked([&] {
    grantIDs_ = std::move(ids);
    grantStatus_ = status;
  });
}

void LogonHost::SetFreshGrants(long first, int perGrant) {
  Locked([&] {
    nextFreshID_ = first;
    perGrant_ = perGrant;
    grantStatus_ = 0;
  });
}

bool LogonHost::SendForcedLogout(const std::string& text) {
  return host_.SendFrame(TagValueWriter("3627").Add("Txt", text).Text());
}

void LogonHost::Restart(std::string newKey) {
  Locked([&] {
    keyReply_ = KeyReply::WithKey;
    key_ = std::move(newKey);
    // With no key in force, a logon sent before the next handshake falls back to the default key.
    // The state is set before the link closes, so a client that reconnects at once already gets
    // the new key.
    keyInForce_.clear();
  });
  host_.CloseClean();
}

std::vector<LogonHost::Logon> LogonHost::Logons() const {
  std::lock_guard lock(lock_);
  return logons_;
}

int LogonHost::UndecryptableLogons() const {
  std::lock_guard lock(lock_);
  return undecryptable_;
}

int LogonHost::FullDownloads() const {
  std::lock_guard lock(lock_);
  return fullDownloads_;
}

int LogonHost::PartialDownloads() const {
  std::lock_guard lock(lock_);
  return partialDownloads_;
}

void LogonHost::OnHandshake(SimServer& server) {
  std::string reply;
  {
    std::lock_guard lock(lock_);
    if (keyReply_ == KeyReply::NoReply) return;
    TagValueWriter writer("3624");
    if (keyReply_ == KeyReply::WithKey) {
      writer.Add("EnT", key_);
      // Changed only when a key is handed out; a reply without one leaves the earlier key in
      // force.
      keyInForce_ = key_;
    }
    reply = writer.Text();
  }
  server.SendFrame(reply);
}

void LogonHost::OnLogon(SimServer& server, const ReceivedFrame& frame) {
  TagValueWriter reply("3626");
  std::shared_ptr<const std::string> download;
  {
    std::lock_guard lock(lock_);
    const std::string key = keyInForce_.empty() ? defaultKey_ : keyInForce_;
    Logon logon;
    logon.user = FieldValue(frame.payload, "Usr");
    logon.flags = FieldValue(frame.payload, "Flg");
    bool decrypted = false;
    logon.password = Decrypt(key, FieldValue(frame.payload, "Pwd"), decrypted);
    const std::string newPassword = FieldValue(frame.payload, "NPw");
    bool newDecrypted = true;
    if (!newPassword.empty()) logon.newPassword = Decrypt(key, newPassword, newDecrypted);
    // A logon counts once here even when both passwords fail, and it is recorded whatever the
    // answer will be.
    if (!decrypted || !newDecrypted) undecryptable_ += 1;
    logons_.push_back(logon);

    const auto user = users_.find(logon.user);
    const bool known = decrypted && newDecrypted && user != users_.end() &&
                       user->second == logon.password;
    if (refusalStatus_ >= 0) {
      reply.Add("Sts", std::to_string(refusalStatus_)).Add("Txt", refusalText_);
    } else if (!known) {
      reply.Add("Sts", "3").Add("Txt", "Invalid user name or password");
    } else {
      // The new password takes effect only on an accepted logon; the next logon must then use it.
      if (!logon.newPassword.empty()) user->second = logon.newPassword;
      TagValueWriter accepted("3625");
      for (const auto& [tag, value] : acceptFields_) accepted.Add(tag, value);
      reply = accepted;
      if (downloadFrames_ && AsksFullDownload(logon.flags)) {
        download = downloadFrames_;
        fullDownloads_ += 1;
      } else if (downloadFrames_) {
        download = std::make_shared<const std::string>(EncodeFrame(TagValueWriter("3620").Text()));
        partialDownloads_ += 1;
      }
    }
  }
  server.SendFrame(reply.Text());
  // The shared pointer keeps these bytes alive if SetDownload swaps the download during the write.
  if (download) server.SendRaw(*download);
}

void LogonHost::SetDownload(std::vector<std::string> payloads) {
  std::shared_ptr<const std::string> frames;
  if (!payloads.empty()) {
    std::string joined;
    // EncodeFrame throws on an oversized payload, before the stored download is touched.
    for (const std::string& payload : payloads) joined += EncodeFrame(payload);
    frames = std::make_shared<const std::string>(std::move(joined));
  }
  Locked([&] { downloadFrames_ = std::move(frames); });
}

void LogonHost::OnOrderIDs(SimServer& server) {
  std::string reply;
  {
    std::lock_guard lock(lock_);
    TagValueWriter writer("3622");
    for (const std::string& id : grantIDs_) writer.Add("OID", id);
    // Fixed IDs come first, then the fresh ones: with nextFreshID_ 1001 and perGrant_ 8 a reply
    // adds 1001 to 1008, and the next begins at 1009.
    for (int i = 0; i < perGrant_; ++i) writer.Add("OID", std::to_string(nextFreshID_++));
    writer.Add("Sts", std::to_string(grantStatus_));
    reply = writer.Text();
  }
  server.SendFrame(reply);
}

}  // namespace hostsim
