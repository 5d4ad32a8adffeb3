#include "host/web/page_bridge.h"

#include <emscripten.h>

// The script sets these on the module of the run.
EM_JS(void, ansiscope_sleep, (),
      { Asyncify.handleSleep(function(wakeUp) { Module["ansiSleep"](wakeUp); }); });
EM_JS(double, ansiscope_device_samples, (), { return Module["ansiDeviceSamples"](); });

namespace ansiscope {

void PageSleep() {
  ansiscope_sleep();
}

double PageDeviceSamples() {
  return ansiscope_device_samples();
}

double PageNowMs() {
  return emscripten_get_now();
}

}  // namespace ansiscope
