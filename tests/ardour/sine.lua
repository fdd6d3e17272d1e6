-- A Lua processor for Ardour that plays, in place of a track's input, the
-- steady tone the click checks listen through: 203 Hz at -6 dBFS in both
-- channels. Each new value of "Take" starts it again from silence, fading
-- in over 100 ms (a smoothstep, without a corner to be heard above 3 kHz)
-- from phase 0, so that a plugin after it that starts on silence hears no
-- step, and every take is the same to the bit.
ardour {
  ["type"]    = "dsp",
  name        = "Quorvanelith Test Sine",
  category    = "Utility",
  license     = "MIT",
  author      = "Quorvanelith",
  description = [[203 Hz at -6 dBFS in both channels, in place of the input, from silence at each new take]]
}

function dsp_ioconfig()
  return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params()
  return { { ["type"] = "input", name = "Take", min = 0, max = 1000000, default = 0, integer = true } }
end

local amplitude = 10 ^ (-6 / 20)
local radians_per_frame, fade_frames = 0, 1
local take, frame = -1, 0

function dsp_init(rate)
  radians_per_frame = 2 * math.pi * 203 / rate
  fade_frames = 0.1 * rate
end

function dsp_run(ins, outs, n_samples)
  local asked = CtrlPorts:array()[1]
  if asked ~= take then
    take, frame = asked, 0
  end
  local left, right = outs[1]:array(), outs[2]:array()
  for i = 1, n_samples do
    local x = math.min(1, frame / fade_frames)
    -- From the frame count, not a running phase, so no error piles up.
    local value = amplitude * x * x * (3 - 2 * x) * math.sin(radians_per_frame * frame)
    left[i], right[i] = value, value
    frame = frame + 1
  end
end
