import { command } from '../api-client';

export const specialInstructionApi = {
  getSpecialInstructions: command('get_special_instructions'),
  getAllSpecialInstructions: command('get_all_special_instructions'),
  addSpecialInstruction: command('add_special_instruction', ['input', 'managerPin']),
  updateSpecialInstruction: command('update_special_instruction', ['id', 'input', 'managerPin']),
  deleteSpecialInstruction: command('delete_special_instruction', ['id', 'managerPin']),
  reorderSpecialInstructions: command('reorder_special_instructions', ['input', 'managerPin']),
  migrateLocalInstructions: command('migrate_local_instructions', ['input']),
  resetSpecialInstructions: command('reset_special_instructions', ['managerPin']),
};
