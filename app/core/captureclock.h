#pragma once
// Stage marks of a hotkey capture, read by the capture benchmark (bench/capture_bench.py) to split the
// time from the key press to the file into its stages. When the environment variable
// QUOREL_CAPTURE_TIMES names a file, each mark appends "<stage> <nanoseconds of CLOCK_MONOTONIC>" and a
// line end to it; otherwise a mark does nothing (the variable is read once).
namespace quorel {

void MarkCaptureStage(const char* stage);

}  // namespace quorel
