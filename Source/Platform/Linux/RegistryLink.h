#pragma once

#include "Platform/Linux/IOKitCalls.h"

#include "Wire/UnitWire.h"

// The process's one socket for registry questions (which services exist, what
// they carry), opened when first needed and again after the daemon restarts.
namespace RegistryLink
{
// One request and its reply, bounded by the reply timeout. A socket that
// turns out dead when sending is replaced once; one whose reply is late is
// dropped, so a slow unit holds up no later question. kIOReturnNoDevice means
// that no daemon (of ours) takes connections; one that refuses the connection
// gives its refusal's code (too many clients, say), one that closes it
// without a reply kIOReturnIPCError.
kern_return_t Call (const UnitWire::Body& request, UnitWire::Message& reply);
}
