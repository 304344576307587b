"""Card trace files for the trace page tests: a header ended by the START TRACE DATA line, D-channel
calls in both directions, layer-1 and log lines, and an audio tap (events, eye points, A-law samples).

    python3 trace_fixture.py > fixtures/vorntrace_sample.txt
"""
import math
import sys

MARKER_LINE = "--- START TRACE DATA ---"
HEADER = [
    "vorns card trace, tool 2.4",
    "Adapter 1: BRI, 2 B channels, DSS1 (ETSI)",
    "Drivers traced: 01 - kernel, 07 - D-channel, 12 - audio tap",
    "-" * 60,
    MARKER_LINE,
]

# One call: (sent by us, message octets); 0x80 in the call reference marks the side that did not open it.
CALL = [
    (True, [0x08, 0x01, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x83,
            0x70, 0x05, 0x81, 0x33, 0x34, 0x35, 0x36]),                              # SETUP
    (False, [0x08, 0x01, 0x81, 0x02, 0x18, 0x01, 0x89]),                              # CALL_PROCEEDING
    (False, [0x08, 0x01, 0x81, 0x01, 0x1E, 0x02, 0x82, 0x88]),                        # ALERT
    (False, [0x08, 0x01, 0x81, 0x07, 0x18, 0x01, 0x89]),                              # CONN
    (True, [0x08, 0x01, 0x01, 0x0F]),                                                  # CONN_ACK
    (True, [0x08, 0x01, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90]),                         # DISC
    (False, [0x08, 0x01, 0x81, 0x4D]),                                                 # REL
    (True, [0x08, 0x01, 0x01, 0x5A]),                                                  # REL_COM
]


def hexdump(octets):
    return " ".join("%02X" % o for o in octets)


def clock(centiseconds):
    return "12:%02d:%02d.%03d" % (centiseconds // 6000 % 60, centiseconds // 100 % 60, centiseconds % 100 * 10)


def dchannel_line(time, sent, message, frame):
    """A D-channel line: as a LAPD frame (D-X/D-R, four header octets first) or as a layer-3 message."""
    if frame:
        header = [0x00, 0x81, frame * 2 & 0xFE, frame * 2 & 0xFE] if sent else [0x02, 0x01, frame * 2 & 0xFE, frame * 2 & 0xFE]
        octets = header + message
        token = "D-X" if sent else "D-R"
    else:
        octets = message
        token = "SIG-X" if sent else "SIG-R"
    return "%s %s(%03d) %s" % (clock(time), token, len(octets), hexdump(octets))


def calls(count, start=0):
    lines, time = [], start
    for call in range(count):
        for step, (sent, message) in enumerate(CALL):
            message = list(message)
            message[2] = (message[2] & 0x80) | (call % 127 + 1)
            lines.append(dchannel_line(time, sent, message, frame=step + 1 if call % 2 == 0 else 0))
            time += 7
        lines.append("%s L1: B%d channel released" % (clock(time), call % 2 + 1))
        time += 50
    return lines


def alaw(value):
    """G.711 A-law code of a 16-bit linear sample."""
    pcm = value >> 3
    mask = 0xD5
    if pcm < 0:
        mask, pcm = 0x55, -pcm - 1
    for segment, end in enumerate((0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF)):
        if pcm <= end:
            code = segment << 4 | ((pcm >> 1) if segment < 2 else (pcm >> segment)) & 0x0F
            return code ^ mask
    return 0x7F ^ mask


def tone_words(count, transmit_hz, receive_hz, amplitude=8000):
    words = []
    for i in range(count):
        tx = alaw(int(round(amplitude * math.sin(2 * math.pi * transmit_hz * i / 8000))))
        rx = alaw(int(round(amplitude * math.sin(2 * math.pi * receive_hz * i / 8000))))
        words.append(rx << 8 | tx)
    return words


def eye_words(turn):
    """23 received constellation points of a four-point modulation, with some noise on them."""
    words = []
    for k in range(23):
        n = turn * 23 + k
        angle = (n * 7 % 4) * math.pi / 2 + math.pi / 4
        noise = 14 * math.sin(n * 1.7), 14 * math.cos(n * 2.3)
        re = int(70 * math.cos(angle) + noise[0]) & 0xFF
        im = int(70 * math.sin(angle) + noise[1]) & 0xFF
        words.append(im << 8 | re)
    return words


def audio_tap(samples, transmit_hz=1000, receive_hz=1800, start=30000):
    """Audio-tap lines: the modem kernel and its overlay loaded, training, eye points and samples."""
    time = start
    prefix = lambda: "%s Audio ch1" % clock(time)
    lines = ["%s DSP Download 600" % prefix(), "%s DSP Overlay 617" % prefix(), "%s DSP TRAINPROGRESS 05" % prefix()]
    words = tone_words(samples, transmit_hz, receive_hz)
    for index in range(0, len(words), 16):
        if index % 512 == 0:
            lines.append("%s DSP EYE %s" % (prefix(), " ".join("%04X" % w for w in eye_words(index // 512))))
        if index == 1024:
            lines.append("%s DSP DCD on (1) 17" % prefix())
        lines.append("%s SAMPLE %s" % (prefix(), " ".join("%04X" % w for w in words[index:index + 16])))
        time += 2
    lines.append("%s DSP DCD off" % prefix())
    return lines


def sample_trace():
    """About 450 lines: three viewer pages after the header."""
    body = calls(12)
    body.insert(3, '%s Log: user "admin" <b>logged</b> in & saw @prev@ at 100%%' % clock(20))
    body += audio_tap(4000)
    body += calls(4, start=40000)
    return "\n".join(HEADER + body) + "\n"


if __name__ == "__main__":
    sys.stdout.write(sample_trace())
