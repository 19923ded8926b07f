// The process-wide field-of-view request: posted by any controller, taken by the named channel's cycle.
#pragma once

namespace fovrequest
{

// Names the channel that is to act and the key that asked for it. The two statics of the request
// are written together, under the lock that take() holds, so a request posted while another is
// being taken is never half cleared.
void post(int p_nChannel, int p_nKey);

// When the pending request names p_nChannel: clears it and returns its key; otherwise -1 and the
// request stays pending.
int take(int p_nChannel);

} // namespace fovrequest
