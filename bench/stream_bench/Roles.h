#pragma once
// The processes of the benchmark; main picks one by its first argument.
//   stamper                               draws the time stamp on $DISPLAY (Qt on xcb)
//   sender PORT [WIDTH]                   TVideoGrabber serving $DISPLAY's screen on PORT
//                                         (sent WIDTH pixels wide; default: as captured)
//   receiver PORT WARMUP SECONDS COUNT    COUNT TVideoGrabber players of PORT
//   refreceiver PORT WARMUP SECONDS       the plain GStreamer player of PORT
//   firstframe PORT                       one TVideoGrabber player of PORT, until its first
//                                         picture: prints "FIRSTFRAME <ms from start>"
// A receiver prints "MEASURING" when its measuring window opens and one "RESULT k=v ..."
// line when it closes.

int runStamper(int argc, char** argv);
int runSender(int argc, char** argv);
int runReceiver(int argc, char** argv);
int runRefReceiver(int argc, char** argv);
int runFirstFrame(int argc, char** argv);
