-- ardour7-lua automation.lua DIR TYPE NAME SINE CLEAN UP,DOWN,LENGTH STEP...
--   A new session in DIR on the dummy backend, whose inputs play clicks, with
--   a stereo track and the plugin NAME (of TYPE LV2 or VST3) on it, at its
--   defaults and the settings CLEAN ("INDEX=VALUE,...", controls by index
--   among the plugin's). The clicks are recorded and the take bounced through
--   the track at Mix 0 and an Output Gain of 1 as "dry". Then the Lua processor SINE goes before the
--   plugin, in place of the take, and for each STEP, "INDEX:FROM:TO" or
--   "INDEX:FROM:TO:SETTINGS" with the settings the control needs around it to
--   be heard, the track is bounced from frame 0 to LENGTH three times, at the
--   defaults, CLEAN and SETTINGS: as "held-INDEX" with the control at TO, as
--   "still-INDEX" with it at FROM, and as "moved-INDEX" with an automation
--   lane on the control that steps from FROM to TO at frame UP and back at
--   frame DOWN.
-- Prints "control INDEX LABEL" with Ardour's name for each step's control,
-- and "bounced NAME" for each bounce.
local dir, kind, name, sine_name = arg[1], arg[2], arg[3], arg[4]
local function settings(text)
  local list = {}
  for index, value in (text or ""):gmatch("(%d+)=([^,]+)") do
    list[#list + 1] = { tonumber(index), tonumber(value) }
  end
  return list
end
local clean = settings(arg[5])
local up, down, length = arg[6]:match("^(%d+),(%d+),(%d+)$")
up, down, length = tonumber(up), tonumber(down), tonumber(length)
assert(length and up < down and down < length, "usage: automation.lua DIR TYPE NAME SINE CLEAN UP,DOWN,LENGTH STEP...")

assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_device_name("Impulses")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)

-- Lanes that count frames. In the session's default of beats, 1920 ticks a
-- beat at 120 bpm, a point drawn at a frame moves to the nearest tick,
-- 12.5 frames apart, and two points a frame apart fall on one.
local AudioTime = Temporal.TimeDomain.AudioTime

assert(create_session(dir, "session", 48000), "cannot create a session in " .. dir)
local track = Session:new_audio_track(2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin_with_time_domain(Session, name, ARDOUR.PluginType[kind], AudioTime, "")
assert(not plugin:isnil(), "Ardour does not find the " .. kind .. " plugin " .. name)
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plugin to the track")

local function set(proc, list)
  for _, setting in ipairs(list) do
    assert(ARDOUR.LuaAPI.set_processor_param(proc, setting[1], setting[2]),
           "cannot set parameter " .. setting[1] .. " to " .. setting[2])
  end
end
-- The plugin at its defaults, CLEAN and then list.
local function set_up(list)
  assert(ARDOUR.LuaAPI.reset_processor_to_default(plugin), "cannot reset the plugin's controls")
  set(plugin, clean)
  set(plugin, list)
end

-- The automation control of a processor's parameter given by index among
-- its controls, as set_processor_param counts them.
local function control(proc, index)
  local p = proc:to_insert():plugin(0)
  local which, refs = p:nth_parameter(index, false)
  assert(refs[2], "the plugin has no parameter " .. index)
  local ac = proc:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, which), false)
  assert(not ac:isnil(), "parameter " .. index .. " cannot be automated")
  return ac, p:parameter_label(which)
end
local function lane(ac, points)
  local list = ac:alist()
  list:clear_list()
  for _, point in ipairs(points) do
    assert(list:editor_add(Temporal.timepos_t(point[1]), point[2], false),
           "cannot add a point at frame " .. point[1])
  end
  ac:set_automation_state(ARDOUR.AutoState.Play)
end

-- Every bounce starts from the plugin as Ardour resets it when the
-- transport stops, once told to (deactivated and activated in the first
-- cycle it runs after, the bounce's), and from a new take of the tone, so
-- that the still and the moved bounce of a step are the same up to the
-- step, frame for frame. The track is inactive once the clicks are
-- recorded: a route that is not active runs nothing, and the bounce runs it
-- all the same, so nothing reaches the plugin in between. (Deactivating and
-- activating the plugin, or the track, before each bounce instead left
-- about one LV2 bounce in a hundred starting from a plugin that was not
-- fresh; no VST3 one.) The waits, in cycles of the engine, leave room for a
-- loaded machine.
ARDOUR.config():set_plugins_stop_with_transport(true)
local sine
local takes = 0
local function cycles(count)
  assert(ARDOUR.LuaAPI.wait_for_process_callback(count, 2000), "the engine does not run")
end
local function bounce(label, from, to)
  if track:active() then
    track:set_active(false, nil)
    cycles(25)
  end
  if sine then
    takes = takes + 1
    set(sine, { { 0, takes } })
  end
  Session:goto_start(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  cycles(10)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  for _ = 1, 100 do
    if Session:transport_stopped() then break end
    cycles(5)
  end
  assert(Session:transport_stopped(), "the transport does not stop")
  cycles(25)
  local bounced = track:bounce_range(from, to, ARDOUR.InterThreadInfo(), track:main_outs(), false, label)
  assert(not bounced:isnil(), "the bounce " .. label .. " failed")
  print("bounced " .. label)
end

-- The clicks: at Mix 0 and an Output Gain of 1 the plugin plays its dry
-- input, as late as its latency, which Ardour takes off again.
set_up({ { 23, 0 }, { 24, 1 } })
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:goto_start(false)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 200 do
  if Session:transport_rolling() then break end
  cycles(1)
end
assert(Session:transport_rolling(), "the transport does not roll")
cycles(188)  -- 1 s
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 200 do
  if Session:transport_stopped() then break end
  cycles(1)
end
track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
-- The take joins the playlist once the butler has written it, which on a
-- loaded machine is a while after the transport stops.
for _ = 1, 400 do
  if track:playlist():region_list():size() > 0 then break end
  cycles(5)
end
local count = 0
for region in track:playlist():region_list():iter() do
  -- A region fades in and out over 64 samples when it plays: off, so
  -- that the track hears the take exactly as it was recorded.
  local audio = region:to_audioregion()
  audio:set_fade_in_active(false)
  audio:set_fade_out_active(false)
  bounce("dry", region:position():samples(), (region:position() + region:length()):samples())
  count = count + 1
end
assert(count == 1, "the track holds " .. count .. " regions, not one take")

sine = ARDOUR.LuaAPI.new_luaproc(Session, sine_name)
assert(not sine:isnil(), "Ardour does not find the Lua processor " .. sine_name)
assert(track:add_processor_by_index(sine, 0, nil, true) == 0, "cannot add the tone to the track")

for i = 7, #arg do
  local index, from, to, around = arg[i]:match("^(%d+):([^:]+):([^:]+):?(.*)$")
  assert(index, "a step is INDEX:FROM:TO or INDEX:FROM:TO:SETTINGS, not " .. arg[i])
  index, from, to = tonumber(index), tonumber(from), tonumber(to)
  local ac, label = control(plugin, index)
  print("control " .. index .. " " .. label)
  local list = settings(around)
  list[#list + 1] = { index, to }
  set_up(list)
  bounce("held-" .. index, 0, length)
  list[#list] = { index, from }
  set_up(list)
  bounce("still-" .. index, 0, length)
  -- A step is two points a frame apart: Ardour draws straight lines
  -- between points.
  lane(ac, { { 0, from }, { up, from }, { up + 1, to }, { down, to }, { down + 1, from } })
  bounce("moved-" .. index, 0, length)
  ac:set_automation_state(ARDOUR.AutoState.Off)
  ac:alist():clear_list()
end
close_session()
