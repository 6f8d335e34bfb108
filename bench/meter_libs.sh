# The meter's libraries for a benchmark's driver, sourced, not run: sets
# `meter_libs` from `build`. They call each other both ways: one link group.
meter_libs=(
  -Wl,--start-group "$build"/redudedid/libredudedid_core.a "$build"/redudedid/libredudedid_measuring.a
  "$build"/redudedid/libredudedid_decoding.a "$build"/common/libpellora_fft.a "$build"/common/libpellora_common.a
  -Wl,--end-group -lsqlite3 -ltag -lpcre2-8 -lfftw3 -lnettle -lxxhash -lpthread
)
