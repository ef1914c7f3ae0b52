// The one masking rule of every trace, dump and log that shows a tag=value message: the user
// name, the passwords and the encryption key never appear in the clear.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace razadur {

// Marks the bytes of a message that may not be shown: a field that begins with "Usr", "Pwd",
// "NPw" or "EnT", from its tag up to (not including) its 0x01, or to the end of the message.
// A field begins at the start of the message or after any byte outside blank to 'z', so a
// secret is found wherever it stands, and its mask runs over every byte up to the 0x01.
std::vector<bool> SecretBytes(std::string_view message);

// A field of this tag is secret: the tag begins with "Usr", "Pwd", "NPw" or "EnT", as
// SecretBytes finds them.
bool IsSecretTag(std::string_view tag);

// The printable form of a message: the secret fields are left out and every byte outside
// blank to 'z' is written as "?".
std::string PrintableMessage(std::string_view message);

}  // namespace razadur
