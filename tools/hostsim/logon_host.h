// The logon conversation of the simulated trading host and price feed, plugged into two
// SimServers: the host answers its handshake 3361 with 3624, checks the logon 3362 (it
// decrypts "Pwd" with the SSL library's ENC_DecryptPassword under the key it handed out) and
// answers 3625 or 3626 (an accepted logon is followed by the reference download, or by 3620
// alone when its "Flg" asks for no full download), grants order IDs on 3341 with 3622 and
// sends 3627 on demand; the
// price feed answers its handshake 0066 with 0067 (its 0201 is recorded like every frame).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/sim_server.h"

namespace hostsim {

class LogonHost {
 public:
  enum class KeyReply { WithKey,
                        WithoutKey,
                        NoReply };

  // The fields of a 3625 beyond "Msg" (for example "TA", "Flg", "Usr", "FDDw").
  using Fields = std::vector<std::pair<std::string, std::string>>;

  LogonHost(SimServer& host, SimServer* price);

  // How 3361 is answered; the key given with WithKey.
  void SetKeyReply(KeyReply reply, std::string key = "SIMKEY");
  // The key a logon must be encrypted with when the reply gave none.
  void SetDefaultKey(std::string key) {
    Locked([&] { defaultKey_ = std::move(key); });
  }
  // A user the host accepts with this clear password.
  void AddUser(const std::string& user, const std::string& password);
  // The fields of an accepted logon's 3625.
  void SetAcceptFields(Fields fields) {
    Locked([&] { acceptFields_ = std::move(fields); });
  }
  // Answer every logon with 3626 and this status and text (a wrong password gives status 3).
  void SetRefusal(int status, std::string text);
  void ClearRefusal();
  // The order IDs one 3341 is granted, and the "Sts" of the grant.
  void SetGrant(std::vector<std::string> ids, int status);
  // As a real host: every 3341 is granted the next `perGrant` numbers counting from `first`,
  // so no ID is handed out twice (status 0).
  void SetFreshGrants(long first, int perGrant);

  // The payloads sent after an accepted logon that asks for a full download ("Flg" bit 2),
  // ending with 3620; a logon that asks for none gets 3620 alone. Empty (the default): nothing
  // follows the logon.
  // The frames are encoded here once, so that a logon's download starts at once.
  void SetDownload(std::vector<std::string> payloads);
  // Full downloads sent, and logons answered with 3620 alone.
  int FullDownloads() const;
  int PartialDownloads() const;

  // Sends 3627 with the text to the newest client.
  bool SendForcedLogout(const std::string& text);
  // As a host that restarts: the newest client's link is closed, and the next handshake
  // hands out the new key, the only one a logon is then decrypted with.
  void Restart(std::string newKey);

  // What the host saw: logons with their clear passwords (as decrypted), and how many
  // failed to decrypt.
  struct Logon {
    std::string user;
    std::string password;
    std::string newPassword;
    std::string flags;
  };
  std::vector<Logon> Logons() const;
  int UndecryptableLogons() const;

 private:
  template <class Work>
  void Locked(Work&& work) {
    std::lock_guard lock(lock_);
    work();
  }
  void OnHandshake(SimServer& server);
  void OnLogon(SimServer& server, const ReceivedFrame& frame);
  void OnOrderIDs(SimServer& server);

  SimServer& host_;
  mutable std::mutex lock_;
  KeyReply keyReply_ = KeyReply::WithKey;
  std::string key_ = "SIMKEY";
  std::string defaultKey_ = "KELB";
  // The key in force for the newest client: the last one handed out, else the default.
  std::string keyInForce_;
  std::map<std::string, std::string> users_;
  Fields acceptFields_;
  int refusalStatus_ = -1;
  std::string refusalText_;
  std::vector<std::string> grantIDs_;
  int grantStatus_ = 0;
  // Fresh grants when perGrant_ is above 0.
  long nextFreshID_ = 0;
  int perGrant_ = 0;
  // The download's frames, encoded and joined; none when there is no download.
  std::shared_ptr<const std::string> downloadFrames_;
  int fullDownloads_ = 0;
  int partialDownloads_ = 0;
  std::vector<Logon> logons_;
  int undecryptable_ = 0;
};

// The value of a tag in a tag=value payload; empty when absent.
std::string FieldValue(const std::string& payload, const std::string& tag);
// Whether a logon's "Flg" asks for a full download.
bool AsksFullDownload(const std::string& flags);

}  // namespace hostsim
