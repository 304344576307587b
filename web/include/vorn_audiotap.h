// Audio-tap analysis of a card trace, for the analysis page.
#pragma once

// Reads the trace log from byte offset to its end, writes the WAV file and the pictures prefix + "eye.jpg",
// "fft.jpg" and "signal.jpg" around sample spot. 0 when done, -1 after any failure (already logged).
int analyse(const char* log, const char* prefix, int use_ulaw, long rangex, long rangey, long spot, long offset,
            int fftsize);

// The WAV file every analysis rewrites: VORN_WAV_FILE, default "/var/log/vorntrace.wav".
const char* vorn_wav_file();
