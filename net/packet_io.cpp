// The write loop and the checked read over the networking layer's framed sockets.
#include "net/packet_io.h"

WriteOutcome TryWritePacket(NLsocket socket, NetPacket& packet) {
    packet.SetTag();
    const int32_t n = packet.Length();
    if (n < 0 || n > kNetMaxPayload) return WriteOutcome::kFailed;
    const int32_t total = n + kNetWireOverhead;
    // Texts are counted, so an end can say how many of them its peer never took.
    const auto write = packet.Kind() == kPacketText ? nlWriteCounted : nlWrite;
    int32_t sent = 0;
    while (sent < total) {
        NLint written = write(socket, packet.bytes + sent, total - sent);
        if (written <= 0) {
            // One more try for the same rest, whatever it gives.
            written = write(socket, packet.bytes + sent, total - sent);
            if (written == total - sent) return WriteOutcome::kSent;
            return written == 0 ? WriteOutcome::kNoRoom : WriteOutcome::kFailed;
        }
        sent += written;
    }
    return WriteOutcome::kSent;
}

bool WritePacket(NLsocket socket, NetPacket& packet) { return TryWritePacket(socket, packet) == WriteOutcome::kSent; }

bool ReadPacket(NLsocket socket, NetPacket& packet, NLint* readResult) {
    std::memset(packet.bytes, 0, 9);  // tag, kind and length of whatever was here before
    const NLint n = nlRead(socket, packet.bytes, kNetPacketSize);
    if (readResult) *readResult = n;
    return packet.AcceptReceived(n);
}

bool ConnectionEnded(NLenum error) {
    return error == NL_MESSAGE_END || error == NL_SOCK_DISCONNECT || error == NL_PACKET_SYNC;
}

bool PeerTookAll(NLsocket socket) {
    NLintake intake;
    if (nlGetIntake(socket, &intake)) return intake.waiting == 0;
    nlGetError();
    return true;
}
