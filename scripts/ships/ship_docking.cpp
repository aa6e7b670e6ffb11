// The ship's onboard systems and its life at a station: it creates and wires
// the eight systems, follows their start-up, docks, asks to undock, spins its
// engines up and leaves, and drives the engines' speed in flight.
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/os/platform.h"
#include "engine/render/mesh_instance.h"
#include "resources/ships/engine_definition.h"
#include "resources/ships/ship_data.h"
#include "resources/ships/ship_systems_data.h"
#include "scripts/automation/autopilot_system.h"
#include "scripts/automation/ship_script_manager.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/core/systems/alert_system.h"
#include "scripts/core/systems/engine_system.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/ship_initialization_system.h"
#include "scripts/core/systems/structural_system.h"
#include "scripts/core/systems/system_failure_manager.h"
#include "scripts/game/station_services.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/engine_sound_player.h"

namespace game {

namespace {

constexpr double UNDOCK_SPIN_UP_TIME = 2.0;
constexpr float UNDOCK_CLEARANCE = 5.0f;
constexpr float HULL_SEGMENT_ARMOR = 100.0f;

// The scene's child of that name, else a new one. A child of that name but
// of another kind keeps its place, and the slot stays empty.
template <class T>
T* onboard(BaseShip* ship, const char* name) {
  if (vz::Node* given = ship->find_child(name, false)) return dynamic_cast<T*>(given);
  return ship->add_child(std::make_unique<T>());
}

}  // namespace

// --- creating and wiring the systems ----------------------------------------

void BaseShip::_create_onboard_systems() {
  // May be null, without ship data or for an id that has no entry; the steps below then use
  // defaults or are skipped.
  ship_systems_data = ship_data ? ShipSystemsData::get_by_ship_id(ship_data->ship_id) : nullptr;
  init_system = onboard<ShipInitializationSystem>(this, "InitSystem");
  nav_lights = onboard<NavigationLightSystem>(this, "NavLights");
  failure_manager = onboard<SystemFailureManager>(this, "FailureManager");
  engine_system = onboard<EngineSystem>(this, "EngineSystem");
  if (EngineSystem* engines = engine_system.get())
    engines->initialize_engines(ship_systems_data ? ship_systems_data->engine_count : 2, this);
  structural_system = onboard<StructuralSystem>(this, "StructuralSystem");
  if (StructuralSystem* hull = structural_system.get())
    hull->initialize(this, std::vector<float>(StructuralSystem::SEGMENT_COUNT, HULL_SEGMENT_ARMOR));
  alert_system = onboard<AlertSystem>(this, "AlertSystem");
  if (AlertSystem* alerts = alert_system.get()) alerts->initialize(this);
  autopilot_system = onboard<AutopilotSystem>(this, "AutopilotSystem");
  if (AutopilotSystem* pilot = autopilot_system.get()) pilot->initialize(this);
  script_manager = onboard<ShipScriptManager>(this, "ShipScriptManager");
  if (ShipScriptManager* scripts = script_manager.get()) scripts->initialize(this);

  ShipInitializationSystem* init = init_system.get();
  if (!init) return;
  // Connected before initialize is called, so a signal sent from inside it already reaches the
  // ship.
  init->initialization_complete.connect(this, [this] { _on_init_system_initialization_complete(); });
  init->system_ready.connect(this, [this](ShipSystemsData::SystemType s) { _on_init_system_system_ready(s); });
  init->system_failed.connect(this, [this](ShipSystemsData::SystemType s) { _on_init_system_system_failed(s); });
  if (!ship_systems_data) return;
  init->initialize(this, ship_systems_data);
  init->nav_lights = nav_lights.get();
  init->failure_manager = failure_manager.get();
  // The thrust rating scales the top speed and leaves idle at its default: a rating of 1.5 gives
  // one and a half times the default maximum.
  if (EngineSystem* engines = engine_system.get())
    if (auto model = EngineDefinition::get_by_type(ship_systems_data->primary_engine_type))
      engines->set_rpm_limits(EngineSystem::DEFAULT_MAX_RPM * model->thrust_rating, EngineSystem::DEFAULT_IDLE_RPM);
}

void BaseShip::_on_init_system_initialization_complete() {
  // Until this is true, _engine_rpm_step holds the engines at zero, so restarting them would have
  // no lasting effect.
  is_initialized = true;
  if (EngineSystem* engines = engine_system.get()) engines->restart_all();
}

void BaseShip::_on_init_system_system_ready(ShipSystemsData::SystemType system) {
  // Two systems get a reaction as they come up, ahead of the whole start-up finishing. The main
  // engine gets just a target here; its actual speed stays at zero while is_initialized is false.
  if (system == ShipSystemsData::SystemType::NAV_LIGHTS) {
    if (NavigationLightSystem* lights = nav_lights.get()) lights->activate_lights();
  } else if (system == ShipSystemsData::SystemType::MAIN_ENGINE) {
    if (EngineSystem* engines = engine_system.get()) engines->set_target_rpm(engines->get_idle_rpm());
  }
}

void BaseShip::_on_init_system_system_failed(ShipSystemsData::SystemType system) {
  if (SystemFailureManager* failures = failure_manager.get()) failures->_damage_system(system, 1.0f);
}

void BaseShip::start_initialization() {
  if (ShipInitializationSystem* init = init_system.get()) init->start_initialization();
}

// --- docking and undocking ---------------------------------------------------

void BaseShip::dock_at_station(vz::Node3D* station) {
  is_docked = true;
  docked_at_station = station;
  // Each docking throws away the finished start-up: request_undock refuses until the checklist,
  // set up again at the end of this method, has completed.
  is_initialized = false;
  // An undock under way ends here: its finish must not release the ship.
  if (undock_tween_) undock_tween_->kill();
  undock_tween_.reset();
  // The killed tween will not reach _complete_undock, so the STARTUP sound state has to be ended
  // here.
  _end_startup_sound();
  if (EngineSystem* engines = engine_system.get()) {
    engines->set_engine_rpm(0.0f);
    engines->set_target_rpm(0.0f);
  }
  _stop_flight();
  // Face the way the slot turned us, so the undock does not snap the heading.
  if (physics) physics->rotation_angle = ShipPhysics::wrap_angle(-rotation.y);
  if (NavigationLightSystem* lights = nav_lights.get()) lights->deactivate_lights();
  if (ShipInitializationSystem* init = init_system.get(); init && ship_systems_data)
    init->initialize(this, ship_systems_data);
}

// Answers true once the spin-up has begun, not when the ship is free; the release follows in
// _complete_undock. A request during a running spin-up is refused, so there is one tween at a
// time.
bool BaseShip::request_undock() {
  if (!is_docked || is_undocking()) return false;
  if (!is_initialized) {
    if (vz::SceneTree* tree = get_tree()) tree->os().push_warning("Cannot undock: Ship not initialized");
    return false;
  }
  // Asked after the ship's own checks, so a refused ship does not trouble the start-up system.
  // Without that system the ship's checks decide alone.
  if (ShipInitializationSystem* init = init_system.get(); init && !init->request_undock()) return false;
  _begin_undock_sequence();
  return true;
}

bool BaseShip::is_undocking() const { return undock_tween_ && undock_tween_->is_valid(); }

void BaseShip::_begin_undock_sequence() {
  if (NavigationLightSystem* lights = nav_lights.get()) lights->activate_lights();
  auto* player = dynamic_cast<EngineSoundPlayer*>(engine_audio.get());
  // The flat player falls silent first so that the one-shot is heard alone. The state becomes
  // STARTUP only if the clip really plays.
  if (player) player->stop_recording();
  const bool quiet = !get_tree() || get_tree()->os().quiet;
  if (player && player->play_once(EngineSoundPlayer::Recording::STARTUP)) {
    engine_audio_state = EngineAudioState::STARTUP;
    if (!quiet) std::puts("STARTUP: playing one-shot startup sound");
  } else if (!quiet) {
    std::puts("STARTUP: no engine_startup_stream loaded");
  }
  EngineSystem* engines = engine_system.get();
  if (engines) {
    // The target is idle while the actual speed starts from zero; the tween then raises it evenly
    // over two seconds. With an idle speed of 800, the engines are at 400 after one second.
    engines->set_target_rpm(engines->get_idle_rpm());
    engines->set_engine_rpm(0.0f);
  }
  undock_tween_ = create_tween();
  if (engines) {
    // The tween runs on over many frames, so it holds a node reference: if the engine system goes
    // away meanwhile, the remaining steps do nothing.
    auto ref = engines->ref<EngineSystem>();
    undock_tween_
        ->tween_method<float>(
            [ref](float rpm) {
              if (EngineSystem* e = ref.get()) e->set_engine_rpm(rpm);
            },
            0.0f, engines->get_idle_rpm(), UNDOCK_SPIN_UP_TIME)
        .set_trans(vz::Tween::TRANS_LINEAR);
  } else {
    // With no engines to spin up, a plain wait keeps the undocking just as long.
    undock_tween_->tween_interval(UNDOCK_SPIN_UP_TIME);
  }
  undock_tween_->tween_callback([this] { _complete_undock(); });
}

void BaseShip::_complete_undock() {
  // Makes is_undocking false again, on both ways out of this method.
  undock_tween_.reset();
  ShipInitializationSystem* init = init_system.get();
  // Released meanwhile (the launch prompt): only the start-up hears of it,
  // and the engine sound, which waited for the launch, is free to follow
  // the throttle again.
  if (!is_docked) {
    _end_startup_sound();
    if (init) init->complete_undock();
    return;
  }
  is_alive = true;
  if (vz::MeshInstance* root = mesh.get()) root->visible = true;
  // Movement and leftover steering commands are cleared before the release, so the ship does not
  // shoot off on input given at the dock.
  _stop_flight();
  input_thrust = input_rotation = input_vertical = 0.0f;
  _undock_grace_timer = UNDOCK_GRACE_TIME;
  is_docked = false;
  // Held in a local because it is needed for the clearance and for the station's own bookkeeping
  // before the reference is dropped. It may be null; the casts and tests below then skip those
  // steps.
  vz::Node3D* station = docked_at_station.get();
  if (station) _move_clear_of(station);
  auto* player = dynamic_cast<EngineSoundPlayer*>(engine_audio.get());
  if (player && player->has_recording(EngineSoundPlayer::Recording::LAUNCH)) {
    player->play_recording(EngineSoundPlayer::Recording::LAUNCH, -3.0f, 1.0f);
    engine_audio_state = EngineAudioState::LAUNCH;
  }
  // By now the ship is released and moved clear, so that is the state the station sees when it is
  // told.
  if (auto* dock = dynamic_cast<StationServices*>(station)) dock->undock_ship(this);
  docked_at_station.reset();
  if (init) init->complete_undock();
}

void BaseShip::_end_startup_sound() {
  // Touches STARTUP alone, so a launch or flight sound in progress keeps its state.
  if (engine_audio_state == EngineAudioState::STARTUP) engine_audio_state = EngineAudioState::SILENT;
}

void BaseShip::launch_from_dock() {
  // Only a docked ship can be released: a second release would stop a ship
  // in flight and grant it a new grace.
  if (!is_docked) return;
  // Set without the checklist; otherwise _engine_rpm_step would keep forcing the engines to zero
  // in flight.
  is_initialized = true;
  _undock_grace_timer = UNDOCK_GRACE_TIME;
  _stop_flight();
  input_thrust = input_rotation = input_vertical = 0.0f;
  if (vz::Node3D* station = docked_at_station.get()) {
    _move_clear_of(station);
    if (auto* dock = dynamic_cast<StationServices*>(station)) dock->undock_ship(this);
  }
  // A spin-up under way is not cancelled here. When it finishes, _complete_undock sees this flag
  // cleared and takes its short way out, without a second stop or grace period.
  is_docked = false;
  docked_at_station.reset();
  // Off the dock the engines run, whatever the start-up checklist says.
  if (EngineSystem* engines = engine_system.get()) engines->restart_all();
}

void BaseShip::_move_clear_of(vz::Node3D* station) {
  const glm::vec3 away = get_global_position() - station->get_global_position();
  // A ship sitting on the station's centre has no direction of its own, and normalizing a zero
  // vector gives NaN, so +z is used.
  const glm::vec3 dir = glm::length(away) < 0.1f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(away);
  // The clearance is added to the present distance, not measured from the station's centre: a ship
  // 12 away ends up 17 away.
  set_global_position(get_global_position() + dir * UNDOCK_CLEARANCE);
}

// --- engine speed ----------------------------------------------------------------

void BaseShip::_engine_rpm_step(float delta) {
  EngineSystem* engines = engine_system.get();
  if (!engines) return;
  // Holds zero on every step until start-up completes, whatever target or thrust has been set.
  if (!is_initialized) {
    engines->set_engine_rpm(0.0f);
    return;
  }
  engines->step_rpm(delta, input_thrust);
}

float BaseShip::get_engine_rpm() const {
  const EngineSystem* engines = engine_system.get();
  return engines ? engines->get_engine_rpm() : 0.0f;
}

float BaseShip::get_max_engine_rpm() const {
  const EngineSystem* engines = engine_system.get();
  // Without engines the maximum falls back to the default while get_engine_rpm gives 0, so the
  // percentage comes out as 0.
  return engines ? engines->get_max_rpm() : EngineSystem::DEFAULT_MAX_RPM;
}

float BaseShip::get_rpm_percentage() const {
  const float top = get_max_engine_rpm();
  // The test avoids dividing by a maximum of zero. A speed of 2000 out of 8000 reads as 25.
  return top > 0.0f ? get_engine_rpm() / top * 100.0f : 0.0f;
}

}  // namespace game
