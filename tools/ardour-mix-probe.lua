-- Host probe, run by tools/ardour-check.sh through ardour7-lua before the check itself: does this
-- Ardour's buffer-mixing routine (the one its export uses to read the master bus, chosen for the
-- CPU at start-up) write past the samples it is asked to mix? Debian's Ardour 7.3 does on a CPU
-- with AVX-512F, when the two buffers differ in alignment: up to 7 samples past the end of the
-- destination, which corrupts Ardour's heap during an export and brings it down later (glibc's
-- "free(): invalid next size", "double free or corruption") whatever plug-in the session holds.
--
-- Mixes 1..40 samples between buffers at every pair of offsets 0..15 samples into a shared block and
-- counts the samples written beyond the destination's end. Prints one line:
--   check: mix overrun <cases> <worst>
-- (cases of the 10240 tried that wrote past the end, the most samples written past it).

local shm = ARDOUR.DSP.DspShm (4096)
local cases, worst = 0, 0
for dstOffset = 0, 15 do
    for srcOffset = 0, 15 do
        for n = 1, 40 do
            local dst = shm:to_float (dstOffset):array ()
            local src = shm:to_float (2048 + srcOffset):array ()
            for i = 1, n + 16 do dst[i] = 7 end
            for i = 1, n do src[i] = 1 end
            ARDOUR.DSP.mix_buffers_no_gain (shm:to_float (dstOffset), shm:to_float (2048 + srcOffset), n)
            local past = 0
            for i = n + 1, n + 16 do
                if dst[i] ~= 7 then past = past + 1 end
            end
            if past > 0 then cases = cases + 1 end
            worst = math.max (worst, past)
        end
    end
end
print ("check: mix overrun " .. cases .. " " .. worst)
