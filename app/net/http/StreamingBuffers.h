#pragma once

// A streamed body passes through buffers of up to a megabyte or two, ours and the TLS layer's, taken
// and freed for every piece. With glibc's defaults each one above 128 KiB is mapped afresh and the
// heap's top is handed back after every free, so every piece is paid again in pages the system must
// map and zero-fill: the first upload after start ran at a twentieth of the later ones' speed, until
// glibc's own adaptation settled. Called before the first body streams, in or out, this keeps such
// buffers in the heap instead (once per process), and with them the pictures copied for the screen,
// taken and freed frame after frame alike. Whoever holds the heap then gives it back once the streams
// have ended (see HttpsServer::returnFreedMemory).
void keepStreamingBuffersInHeap();
