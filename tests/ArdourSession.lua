-- A headless Ardour session driven line by line on standard input by the Ardour
-- end-to-end test: each line is a Lua chunk, usually a call of the helpers below, whose
-- answers are printed lines; "quit" ends. Errors are printed as "error <text>".

local session = nil
local insert = nil  -- the plug-in insert on the session's track

local function Answer(...)
  print(...)
  io.stdout:flush()
end

-- The plug-in's id and the file it was loaded from.
local function Identity()
  local plugin = insert:to_insert():plugin(0)
  return plugin:unique_id() .. " " .. plugin:get_info().path
end

local function FirstPlugin()
  for route in session:get_routes():iter() do
    local processor = route:nth_plugin(0)
    if not processor:isnil() then
      return processor
    end
  end
  return nil
end

-- A new session in dir with one stereo track holding the plug-in of that unique id and
-- type ("VST3" or "LXVST").
function create(dir, name, uid, kind)
  AudioEngine:set_backend("None (Dummy)", "", "")
  session = create_session(dir, name, 48000)
  if not session then return Answer("error no session") end
  local track = session:new_audio_track(2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local plugin = ARDOUR.LuaAPI.new_plugin(session, uid, ARDOUR.PluginType[kind], "")
  if plugin:isnil() then return Answer("error no plugin " .. uid) end
  track:add_processor_by_index(plugin, 0, nil, true)
  insert = plugin
  Answer("created " .. Identity())
end

-- Every plug-in Ardour lists whose name holds the text: "plugin <type> <id> <name>",
-- then "listed". Ardour lists plug-ins once a session is open.
function list(text)
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if string.find(p.name, text, 1, true) then
      local kind = "other"
      if p.type == ARDOUR.PluginType.LXVST then kind = "LXVST" end
      if p.type == ARDOUR.PluginType.VST3 then kind = "VST3" end
      Answer("plugin " .. kind .. " " .. p.unique_id .. " " .. p.name)
    end
  end
  Answer("listed")
end

-- Saves the session.
function save()
  session:save_state("", false, false, false, false, false)
  Answer("saved")
end

-- Saves, closes and loads the session again.
function reopen(dir, name)
  session:save_state("", false, false, false, false, false)
  close_session()
  session = load_session(dir, name)
  if not session then return Answer("error no session") end
  insert = FirstPlugin()
  if not insert then return Answer("error no plugin") end
  Answer("reopened " .. Identity())
end

-- The plug-in's parameter by its index in Ardour, as the host holds it (plain value).
function get(index)
  local value = ARDOUR.LuaAPI.get_processor_param(insert, index, true)
  Answer(string.format("value %d %.4f", index, value))
end

-- An edit of the host's, as automation or a fader would make it.
function set(index, value)
  ARDOUR.LuaAPI.set_processor_param(insert, index, value)
  Answer("set " .. index)
end

Answer("ready")
while true do
  local line = io.read("l")
  if not line or line == "quit" then break end
  local chunk, failure = load(line)
  if chunk then
    local ok, err = pcall(chunk)
    if not ok then Answer("error " .. tostring(err)) end
  else
    Answer("error " .. failure)
  end
end
if session then close_session() end
Answer("bye")
