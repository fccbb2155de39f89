-- Headless host check, run by tools/ardour-check.sh through Debian's ardour7-lua (no GUI, the
-- Dummy backend): a new session, one track with the plug-in under test, live input heard on the
-- track's meter, a recorded take, the session exported to a WAV file (checked for sound by the
-- shell script), one parameter set by the host, saved, closed and opened again with the plug-in in
-- place, and the parameter values the host shows then read back.
--
-- Settings come from the environment (ardour7-lua hands a script no arguments of its own):
--   CHECK_URI    the plug-in: its LV2 URI, found through LV2_PATH, or its VST3 name
--   CHECK_TYPE   "LV2" (default) or "VST3"
--   CHECK_TRACK  "midi": a MIDI track with the plug-in as its instrument, notes sent to its input;
--                "audio": an audio track with the plug-in as an effect, fed by the backend's sine
--   CHECK_DIR    an empty folder for the session ("session") and the export ("export/render.wav")
--   CHECK_WAIT   seconds to wait for the plug-in's first sound (its sample library loads first)
--   CHECK_STRICT "1": the track keeps strict I/O (as many outputs as inputs: plug-in outputs beyond
--                those go to Ardour's scratch buffers); "0": the track takes the plug-in's outputs
--
-- Every line the shell script reads starts with "check:"; a failure prints "check: FAIL <why>"
-- and stops the script with the session closed.

local uri = assert (os.getenv ("CHECK_URI"), "CHECK_URI not set")
local kind = os.getenv ("CHECK_TRACK") or "midi"
local dir = assert (os.getenv ("CHECK_DIR"), "CHECK_DIR not set")
local wait = tonumber (os.getenv ("CHECK_WAIT") or "60")
local ptype = (os.getenv ("CHECK_TYPE") or "LV2") == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local ptypeName = ptype == ARDOUR.PluginType.VST3 and "VST3" or "LV2"
local strict = (os.getenv ("CHECK_STRICT") or "1") == "1"
local rate = 48000

local function say (...) print ("check:", ...) end

-- The plug-in's parameters as the host shows them, in the host's order: name, value, default,
-- range and the host's control; and whether they are properties. A VST3's, and those of most LV2
-- plug-ins, are control ports. A JUCE LV2 plug-in's are properties (patch:writable), whose
-- controls Ardour keeps as PluginPropertyAutomation, the member after PluginAutomation (this
-- Ardour's Lua does not name it); its control ports (free-wheeling, enabled) are JUCE's own.
local propertyType = ARDOUR.AutomationType.PluginPropertyAutomation or ARDOUR.AutomationType.PluginAutomation + 1
local function parameterValues (route)
    local auto = route:nth_plugin (0):to_automatable ()
    local function collect (wanted)
        local list = {}
        for p in auto:all_automatable_params ():iter () do
            if p:type () == wanted then
                local control = auto:automation_control (p, false)
                if not control:isnil () then
                    local d = control:desc ()
                    list[#list + 1] = { name = d.label ~= "" and d.label or control:name (), value = control:get_value (),
                                        default = d.normal, lower = d.lower, upper = d.upper, control = control,
                                        continuous = not (d.toggled or d.integer_step or d.enumeration) }
                end
            end
        end
        return list
    end
    local properties = collect (propertyType)
    if #properties > 0 then return properties, true end
    return collect (ARDOUR.AutomationType.PluginAutomation), false
end

local function tolerance (p) return 1e-4 * math.max (1, p.upper - p.lower) end

-- One line on the values shown: the host-set one, and how many of the others are at their
-- defaults, elsewhere, at 0 (with a few examples); also the host-set value (nil when missing) and
-- the count elsewhere.
local function describe (list, hostSet)
    local atDefault, atZero, off, setValue, examples = 0, 0, 0, nil, {}
    for _, p in ipairs (list) do
        if p.name == hostSet.name then
            setValue = p.value
        elseif math.abs (p.value - p.default) <= tolerance (p) then
            atDefault = atDefault + 1
        else
            off = off + 1
            if p.value == 0 then atZero = atZero + 1 end
            if #examples < 3 then
                examples[#examples + 1] = string.format ("\"%s\" %g (default %g)", p.name, p.value, p.default)
            end
        end
    end
    local line = string.format ("\"%s\" %s; of the %d others %d at their defaults, %d elsewhere (%d of them at 0)%s",
                                hostSet.name, setValue and string.format ("%g", setValue) or "missing", #list - 1, atDefault,
                                off, atZero, #examples > 0 and (": " .. table.concat (examples, ", ")) or "")
    return line, setValue, off
end
local function sleep (seconds) ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000)) end

local failed = false
local function fail (why)
    say ("FAIL " .. why)
    failed = true
end

-- The engine on the Dummy backend: silent inputs for the instrument, a sine for the effect.
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend:isnil () then
    say ("FAIL the Dummy backend is not available")
    return
end
backend:set_device_name (kind == "audio" and "Sine Wave" or "Silence")
AudioEngine:set_sample_rate (rate)
AudioEngine:set_buffer_size (256)
if AudioEngine:start (false) ~= 0 then
    say ("FAIL the audio engine did not start")
    return
end
say ("engine " .. AudioEngine:current_backend_name () .. ", " .. rate .. " Hz, 256 samples")

if not create_session (dir .. "/session", "check", rate) then
    say ("FAIL no session could be created in " .. dir .. "/session")
    return
end

-- Everything below needs the session closed at the end, so it runs inside one function.
local function run ()
    local info = ARDOUR.LuaAPI.new_plugin_info (uri, ptype)
    if info:isnil () then
        return fail ("no " .. ptypeName .. " plug-in " .. uri .. " (LV2_PATH=" .. (os.getenv ("LV2_PATH") or "") .. ")")
    end
    say ("found " .. info.name .. " (" .. ptypeName .. " " .. uri .. ")")

    local track
    if kind == "midi" then
        local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
            ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Checked",
            ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
        track = tracks:front ()
    else
        local tracks = Session:new_audio_track (2, 2, nil, 1, "Checked", ARDOUR.PresentationInfo.max_order,
            ARDOUR.TrackMode.Normal, true)
        track = tracks:front ()
        if track then
            track:set_strict_io (strict)
            local plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ptype, "")
            if plugin:isnil () then return fail ("the plug-in could not be instantiated") end
            if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then
                return fail ("the plug-in could not be added to the audio track")
            end
        end
    end
    if not track then return fail ("no " .. kind .. " track could be made") end

    local plugin = track:nth_plugin (0)
    if plugin:isnil () then return fail ("the track holds no plug-in") end
    local pluginName = plugin:display_name ()
    say ("track \"" .. track:name () .. "\" with " .. pluginName .. ", " .. track:n_outputs ():n_audio () .. " audio outputs"
         .. (track:strict_io () and ", strict I/O" or ""))

    -- MIDI input: Ardour's on-screen keyboard port, connected to the track's input.
    local keyboard
    local parser = ARDOUR.RawMidiParser ()
    local function send (status, data1, data2)
        for _, byte in ipairs ({ status, data1, data2 }) do
            if parser:process_byte (byte) then
                keyboard:write (parser:midi_buffer (), parser:buffer_size (), 0)
            end
        end
    end
    if kind == "midi" then
        local _, ports = Session:engine ():get_ports (ARDOUR.DataType ("midi"), ARDOUR.PortList ())
        for p in ports[2]:iter () do
            if p:name () == "x-virtual-keyboard" then keyboard = p:to_asyncmidiport () end
        end
        if not keyboard or keyboard:isnil () then return fail ("no virtual keyboard port to send notes from") end
        if track:input ():connect (track:input ():nth (0), "x-virtual-keyboard", nil) ~= 0 then
            return fail ("the keyboard port could not be connected to the track's input")
        end
    end

    -- The loudest audio channel of the track's meter (its MIDI channels, counted first, show
    -- note velocities, not sound).
    local function peak ()
        local meter = track:peak_meter ()
        local streams = meter:input_streams ()
        local loudest = -200
        for c = 0, streams:n_audio () - 1 do
            loudest = math.max (loudest, meter:meter_level (streams:n_midi () + c, ARDOUR.MeterType.MeterPeak))
        end
        return loudest
    end

    -- Live: the track listens to its input; a note (or the sine) must reach the meter within
    -- CHECK_WAIT seconds. The plug-in may still be loading its samples at first.
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    local heard, waited = -200, 0
    while waited < wait do
        if keyboard then send (0x90, 52, 100) end
        local loudest = -200
        for _ = 1, 10 do
            sleep (0.05)
            loudest = math.max (loudest, peak ())
        end
        if keyboard then send (0x80, 52, 0) end
        sleep (0.2)
        waited = waited + 0.7
        heard = loudest
        if heard > -60 then break end
    end
    if heard <= -60 then return fail (string.format ("live input gave no sound within %d s (peak %.1f dBFS)", wait, heard)) end
    say (string.format ("live: peak %.1f dBFS on the track after %.1f s", heard, waited))
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorAuto, PBD.GroupControlDisposition.NoGroup)
    sleep (0.5)

    -- A recorded take: a short phrase of single notes and a chord (or two seconds of the sine).
    track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    Session:maybe_enable_record (false)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    sleep (0.5)
    if not Session:actively_recording () then return fail ("the transport did not start recording") end
    if keyboard then
        for _, note in ipairs ({ 40, 47, 52, 56, 59, 64 }) do
            send (0x90, note, 96); sleep (0.25); send (0x80, note, 0); sleep (0.05)
        end
        for _, note in ipairs ({ 40, 47, 52, 55, 59, 64 }) do send (0x90, note, 110) end
        sleep (0.8)
        for _, note in ipairs ({ 40, 47, 52, 55, 59, 64 }) do send (0x80, note, 0) end
    else
        sleep (2.0)
    end
    sleep (0.5)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    sleep (1.0)
    track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)

    local regions = 0
    for r in track:playlist ():region_list ():iter () do
        regions = regions + 1
        local midi = r:to_midiregion ()
        if not midi:isnil () then
            say ("take \"" .. r:name () .. "\" with " .. ARDOUR.LuaAPI.note_list (midi:model ()):size () .. " notes")
        else
            say ("take \"" .. r:name () .. "\", " .. r:length ():samples () .. " samples")
        end
    end
    if regions == 0 then return fail ("nothing was recorded") end

    -- The session exported offline (the take plus a two-second tail), saved, closed and opened
    -- again with the plug-in in place. A plug-in that damages the host's memory while it exports
    -- or while the host saves its state brings the host down here.
    local first, last = Session:current_start_sample (), Session:current_end_sample ()
    local export = Session:simple_export ()
    export:set_range (first, last + 2 * rate)
    export:set_folder (dir .. "/export")
    export:set_name ("render")
    -- "WAV @ session-rate", one of Ardour's shipped export presets.
    if not export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") then return fail ("no WAV export preset") end
    if not export:check_outputs () then return fail ("the export has no outputs") end
    if not export:run_export () then return fail ("the export failed") end
    say ("exported " .. dir .. "/export/render.wav")

    -- One continuous parameter set by the host, to a value away from its default; every other
    -- one stays where the plug-in has it.
    local before, properties = parameterValues (track)
    if #before == 0 then return fail ("the host shows no parameters of the plug-in") end
    local hostSet
    for _, p in ipairs (before) do
        if p.continuous and p.upper > p.lower then
            local value = p.lower + 0.3 * (p.upper - p.lower)
            if math.abs (value - p.default) > tolerance (p) and math.abs (value - p.value) > tolerance (p) then
                p.control:set_value (value, PBD.GroupControlDisposition.NoGroup)
                hostSet = { name = p.name, value = value }
                break
            end
        end
    end
    if not hostSet then return fail ("no parameter could be set by the host") end
    sleep (0.5)
    say (string.format ("the host set \"%s\" to %g; %d parameters shown", hostSet.name, hostSet.value, #before))
    say ("parameters before saving (" .. ptypeName .. "): " .. describe (parameterValues (track), hostSet))

    if Session:save_state ("", false, false, false, false, false) ~= 0 then
        return fail ("the session could not be saved")
    end
    close_session ()
    if not load_session (dir .. "/session", "check") then
        return fail ("the saved session did not open again")
    end
    local reopened = Session:route_by_name ("Checked")
    if reopened:isnil () then return fail ("the reopened session has no track \"Checked\"") end
    local again = reopened:nth_plugin (0)
    if again:isnil () or again:display_name () ~= pluginName then
        return fail ("the reopened session lost the plug-in")
    end
    say ("saved and reopened with " .. again:display_name ())

    -- The parameters as the host shows them after reopening: the one it set at its value, every
    -- other one at its default (the plug-in's state holds the defaults for those). Control ports
    -- must all read back. Properties are reported: what Ardour shows of them is its own (see
    -- docs/plugin-processor.md).
    local after = parameterValues (reopened)
    if #after ~= #before then
        return fail (string.format ("the reopened plug-in shows %d parameters, before %d", #after, #before))
    end
    local summary, setBack, off = describe (after, hostSet)
    say ("parameters after reopening (" .. ptypeName .. "): " .. summary)
    local lost = not setBack or math.abs (setBack - hostSet.value) > 1e-4 * math.max (1, math.abs (hostSet.value))
    if not properties then
        if lost then return fail ("the value the host set did not come back") end
        if off > 0 then return fail (string.format ("%d parameters read back away from their values", off)) end
    elseif lost or off > 0 then
        say ("note: Ardour shows an LV2 plug-in's properties (JUCE's parameters) only from its own controls,"
             .. " which it neither keeps in the session nor takes from the plug-in's announcements; the plug-in's state"
             .. " and sound are not affected (docs/plugin-processor.md)")
    end
end

run ()
close_session ()
if not failed then say ("done") end
