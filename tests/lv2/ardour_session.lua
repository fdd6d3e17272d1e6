-- ardour7-lua ardour_session.lua SESSION_DIR URI: see ardour_session.sh.
local dir, uri = arg[1], arg[2]
assert(dir and uri, "usage: ardour_session.lua SESSION_DIR URI")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_device_name("Sine Wave")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)
assert(create_session(dir, "session", 48000), "cannot create a session in " .. dir)

local tracks = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
assert(not plugin:isnil(), "Ardour does not find " .. uri)
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plugin to the track")
-- A parameter by its index among the plugin's controls: Bitcrush Bits.
assert(ARDOUR.LuaAPI.set_processor_param(plugin, 8, 5), "cannot set a parameter")

-- The waits count the engine's cycles (256 frames at 48 kHz), not the
-- clock's time, so that a loaded machine records as much as an idle one;
-- the take joins the playlist once the butler has written it.
local function cycles(count)
  assert(ARDOUR.LuaAPI.wait_for_process_callback(count, 10000), "the engine does not run")
end
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:goto_start(false)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 200 do
  if Session:transport_rolling() then break end
  cycles(1)
end
assert(Session:transport_rolling(), "the transport does not roll")
cycles(470)  -- 2.5 s
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 200 do
  if Session:transport_stopped() then break end
  cycles(1)
end
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
for _ = 1, 400 do
  if track:playlist():region_list():size() > 0 then break end
  cycles(5)
end
assert(track:playlist():region_list():size() == 1, "the track holds no take")

for region in track:playlist():region_list():iter() do
  local from = region:position():samples()
  local to = (region:position() + region:length()):samples()
  local bounced = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), track:main_outs(), false, "bounced")
  assert(not bounced:isnil(), "the bounce failed")
  print("bounced")
end
Session:save_state("", false, false, false, false, false)
close_session()
