// The page's side as the C++ host sees it: the event loop the program's waits hand control
// back to, and the clocks the page keeps. The page's script supplies each of them.
#pragma once

namespace ansiscope {

// Unwinds the program to the browser (an Asyncify sleep); returns once the page's script
// resumes it. The script decides when, asking the host whether the wait is over.
void PageSleep();
// The device's position in samples at 48 kHz since the run's start: the audio clock while
// sound plays, the page's clock otherwise; it stands still while the player is paused.
double PageDeviceSamples();
// The page's monotonic clock in milliseconds, for slicing long work.
double PageNowMs();

}  // namespace ansiscope
