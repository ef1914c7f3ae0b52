// The caller's user-message record, filled from a TUserMessage.
#pragma once

#include "razadur.h"

namespace razadur {

class TUserMessage;

// The four fields, the texts cut to their widths.
void CopyUserMessage(const TUserMessage& message, TUserMessageRec& record);

}  // namespace razadur
