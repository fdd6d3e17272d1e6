-- ardour7-lua session.lua record DIR TYPE NAME PRESET [INDEX=VALUE ...]
--   a new session in DIR on the dummy backend: a stereo track with the
--   plugin NAME (of TYPE LV2 or VST3) on it, its factory preset PRESET
--   loaded from Ardour's preset menu, then the controls given by index set,
--   its sine-wave input recorded and bounced through the track: first as a
--   user bounces it, the plugin running on from the recording ("running"),
--   then from a fresh plugin ("first"); the session saved.
-- ardour7-lua session.lua reopen DIR
--   the saved session loaded, the take bounced again as "again".
-- With QV_TEMPO in the environment, the session's tempo map is that tempo
-- from its start, in 4/4, before anything is recorded.
-- Prints "bounced NAME" for each bounce.
local mode, dir = arg[1], arg[2]
assert(mode == "record" or mode == "reopen", "usage: session.lua record|reopen DIR ...")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_device_name("Sine Wave")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)

-- Ardour runs a plugin from the moment it is added or loaded, on whatever
-- the track hears, and a bounce carries on from there. It resets its
-- plugins (deactivate, activate) when the transport stops, once told to;
-- a route that is not active runs nothing, so a roll and a stop with the
-- track inactive leave the plugin as fresh as the library's first block,
-- and the bounce, which runs an inactive track all the same, starts there.
-- The track's gain stages ramp to their gain over the first cycles they
-- run, so a freshly loaded track runs a moment before it is stopped.
-- Every wait counts the engine's cycles (256 frames at 48 kHz), not the
-- clock's time, so that a loaded machine takes as much sound as an idle one.
local function cycles(count)
  assert(ARDOUR.LuaAPI.wait_for_process_callback(count, 10000), "the engine does not run")
end
local function roll(count)
  Session:goto_start(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  for _ = 1, 200 do
    if Session:transport_rolling() then break end
    cycles(1)
  end
  assert(Session:transport_rolling(), "the transport does not roll")
  cycles(count)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  for _ = 1, 200 do
    if Session:transport_stopped() then break end
    cycles(1)
  end
  assert(Session:transport_stopped(), "the transport does not stop")
  cycles(25)
end

local function bounce(track, name)
  ARDOUR.config():set_plugins_stop_with_transport(true)
  track:set_active(true, nil)
  cycles(60)
  track:set_active(false, nil)
  roll(60)
  local count = 0
  for region in track:playlist():region_list():iter() do
    -- A region fades in and out over 64 samples when it plays: off, so
    -- that the track hears the take exactly as it was recorded.
    local audio = region:to_audioregion()
    audio:set_fade_in_active(false)
    audio:set_fade_out_active(false)
    local from = region:position():samples()
    local to = (region:position() + region:length()):samples()
    local bounced = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), track:main_outs(), false, name)
    assert(not bounced:isnil(), "the bounce failed")
    count = count + 1
  end
  assert(count == 1, "the track holds " .. count .. " regions, not one take")
  track:set_active(true, nil)
  print("bounced " .. name)
end

if mode == "record" then
  local kind, name, preset = arg[3], arg[4], arg[5]
  assert(create_session(dir, "session", 48000), "cannot create a session in " .. dir)
  local tempo = tonumber(os.getenv("QV_TEMPO") or "")
  if tempo then
    local map = Temporal.TempoMap.fetch_writable()
    map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
    Temporal.TempoMap.update(map)
    print(string.format("tempo %.3f", Temporal.TempoMap.read():quarters_per_minute_at(Temporal.timepos_t(0))))
  end
  local track = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType[kind], "")
  assert(not plugin:isnil(), "Ardour does not find the " .. kind .. " plugin " .. name)
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plugin to the track")
  local plug = plugin:to_insert():plugin(0)
  local record = plug:preset_by_label(preset)
  assert(record, "Ardour does not list the factory preset " .. preset)
  assert(plug:load_preset(record), "Ardour cannot load the factory preset " .. preset)
  print("loaded " .. preset)
  for i = 6, #arg do
    local index, value = arg[i]:match("^(%d+)=(.+)$")
    assert(ARDOUR.LuaAPI.set_processor_param(plugin, tonumber(index), tonumber(value)),
           "cannot set parameter " .. arg[i])
  end

  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  roll(470)  -- 2.5 s
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  -- The take joins the playlist once the butler has written it, which on a
  -- loaded machine is a while after the transport stops.
  for _ = 1, 400 do
    if track:playlist():region_list():size() > 0 then break end
    cycles(5)
  end

  -- As a user bounces a take: the plugin as the recording left it, the
  -- region as it plays, fades and all.
  for region in track:playlist():region_list():iter() do
    local from = region:position():samples()
    local to = (region:position() + region:length()):samples()
    local bounced = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), track:main_outs(), false, "running")
    assert(not bounced:isnil(), "the bounce failed")
  end
  print("bounced running")
  bounce(track, "first")
  Session:save_state("", false, false, false, false, false)
else
  assert(load_session(dir, "session"), "cannot load the session in " .. dir)
  local track = Session:route_by_name("T"):to_track()
  assert(not track:isnil(), "the session has no track T")
  bounce(track, "again")
end
close_session()
